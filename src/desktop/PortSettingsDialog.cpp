/*
 * Fills and reads the two combo boxes of the port settings dialog built from the generated form,
 * and ties both its Help button and its context help to the Help Topics page.
 */
#include "PortSettingsDialog.h"

#include "HelpWindow.h"
#include "ui_PortSettingsDialog.h"

#include <algorithm>

namespace rvf {

PortSettingsDialog::PortSettingsDialog(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PortSettingsDialog>())
{
    ui_->setupUi(this);
    // This dialog's help is the Help Topics, as for the main window.
    help::setHelpPage(this, QString::fromLatin1(help::kTopics));
    connect(ui_->buttons, &QDialogButtonBox::helpRequested, this,
            [] { HelpWindow::open(QString::fromLatin1(help::kTopics)); });
}

PortSettingsDialog::~PortSettingsDialog() = default;

void PortSettingsDialog::setChoices(const QStringList &ports, const QString &port, const QStringList &baudRates,
                                    const QString &baudRate)
{
    QStringList sorted = ports;
    sorted.sort();
    ui_->port->clear();
    ui_->port->addItems(sorted);
    // A port that is not in the list (indexOf gives -1) falls back to the first sorted port.
    ui_->port->setCurrentIndex(std::max(0, static_cast<int>(sorted.indexOf(port))));
    ui_->baudRate->clear();
    ui_->baudRate->addItems(baudRates);
    const qsizetype rate = baudRates.indexOf(baudRate);
    // An unknown baud rate selects the last entry: with 9600, 19200 and 38400 offered, 57600
    // selects 38400.
    ui_->baudRate->setCurrentIndex(static_cast<int>(rate >= 0 ? rate : baudRates.size() - 1));
}

// The getters return the texts as shown, not indices, so the caller reads back exactly what it
// offered.
QString PortSettingsDialog::port() const { return ui_->port->currentText(); }
QString PortSettingsDialog::baudRate() const { return ui_->baudRate->currentText(); }
QComboBox *PortSettingsDialog::portList() const { return ui_->port; }
QComboBox *PortSettingsDialog::baudRateList() const { return ui_->baudRate; }
QDialogButtonBox *PortSettingsDialog::buttons() const { return ui_->buttons; }

} // namespace rvf
