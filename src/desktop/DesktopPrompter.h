#pragma once
// The desktop's way of asking the user: message boxes, file choosers, the new
// title dialog, the port settings dialog and the notice shown while an upload
// runs. This is the only place in the program that opens a QMessageBox or a
// QFileDialog; everything else asks through the Prompter.

#include "Prompter.h"

#include <QPointer>
#include <memory>
#include <QWidget>

class QFileDialog;
class QMessageBox;

namespace rvf {

class DesktopPrompter : public Prompter {
public:
    // The boxes are centred on `window` (the main window once it exists).
    explicit DesktopPrompter(QWidget *window = nullptr);
    ~DesktopPrompter() override;

    void setWindow(QWidget *window) { window_ = window; }

    Button ask(const QString &text, ButtonSet buttons) override;
    std::optional<QString> chooseFile(const FileChooser &chooser) override;
    std::optional<QString> askNewTitle(const QString &prompt, const QString &title,
                                       const TitleValidator &validate) override;
    std::optional<PortChoice> choosePort(const QStringList &ports, const QString &port, const QStringList &baudRates,
                                         const QString &baudRate) override;
    void openLoadingNotice(const QString &text) override;
    void closeLoadingNotice() override;

    // The caption of every message box: the program's name.
    static QString caption() { return QStringLiteral("RVF Utility"); }
    // The message box of a question, ready to run, and what its clicked
    // button (none: Escape or the close button) answers.
    static std::unique_ptr<QMessageBox> messageBox(const QString &text, ButtonSet buttons, QWidget *parent);
    static Button answerOf(const QMessageBox &box, ButtonSet buttons);
    // The file dialog of a chooser, ready to run. Its filters show the labels
    // as written and match the patterns without regard to case ("*.*" meaning
    // every file).
    static std::unique_ptr<QFileDialog> fileDialog(const FileChooser &chooser, QWidget *parent);

private:
    QWidget *parentWidget() const;

    QPointer<QWidget> window_;
    QPointer<QMessageBox> loadingNotice_;
};

} // namespace rvf
