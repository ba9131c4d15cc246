#include "AboutDialog.h"

#include "HelpWindow.h"
#include "ui_AboutDialog.h"

namespace rvf {

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::AboutDialog>())
{
    ui_->setupUi(this);
    help::setHelpPage(this, QString::fromLatin1(help::kAbout));
    ui_->version->setText(QStringLiteral("Version %1").arg(QLatin1String(kVersion)));
    ui_->formatVersion->setText(QLatin1String(kFormatVersionLine));
    setFixedSize(sizeHint());
}

AboutDialog::~AboutDialog() = default;

} // namespace rvf
