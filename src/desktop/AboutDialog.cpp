/*
 * Builds the About dialog from its designer form, fills in the icon, the version from RVF_VERSION
 * and the format version line, links the dialog to its help page and fixes its size to the
 * filled-in layout.
 */
#include "AboutDialog.h"

#include "HelpWindow.h"
#include "ui_AboutDialog.h"

#include <QIcon>

namespace rvf {

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::AboutDialog>())
{
    ui_->setupUi(this);
    // The program's own icon, as the desktop shows it.
    ui_->icon->setPixmap(QIcon(QStringLiteral(":/app/rvf-utility.svg")).pixmap(48, 48));
    help::setHelpPage(this, QString::fromLatin1(help::kAbout));
    ui_->version->setText(QStringLiteral("Version %1").arg(QStringLiteral(RVF_VERSION)));
    ui_->formatVersion->setText(QLatin1String(kFormatVersionLine));
    setFixedSize(sizeHint());
}

AboutDialog::~AboutDialog() = default;

} // namespace rvf
