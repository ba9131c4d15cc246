#pragma once
// Help > About: the program's name, its version and the receiver format
// version it writes.

#include <QDialog>
#include <memory>

namespace Ui {
class AboutDialog;
}

namespace rvf {

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr const char *kFormatVersionLine = "(RVF Version 1.03)";

    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

private:
    std::unique_ptr<Ui::AboutDialog> ui_;
};

} // namespace rvf
