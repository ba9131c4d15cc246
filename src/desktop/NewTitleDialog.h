#pragma once
// The new title dialog: asks for another title for a message entering the
// project whose title is taken. The caller sets the prompt and the proposed
// title; OK checks the typed title and keeps the dialog open, the title
// field focused, while the check refuses it.

#include "Prompter.h"

#include <QDialog>
#include <memory>

namespace Ui {
class NewTitleDialog;
}

class QLabel;
class QLineEdit;

namespace rvf {

class NewTitleDialog : public QDialog {
    Q_OBJECT

public:
    // `prompter` shows the reason a title is refused.
    explicit NewTitleDialog(Prompter &prompter, QWidget *parent = nullptr);
    ~NewTitleDialog() override;

    void setPrompt(const QString &prompt);
    void setTitle(const QString &title);
    void setValidator(TitleValidator validate) { validate_ = std::move(validate); }
    // The title in capitals, as the field shows it.
    QString title() const;

    QLabel *promptLabel() const;
    QLineEdit *titleField() const;

public slots:
    void accept() override;

private:
    std::unique_ptr<Ui::NewTitleDialog> ui_;
    Prompter &prompter_;
    TitleValidator validate_;
};

} // namespace rvf
