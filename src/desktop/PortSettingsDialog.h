#pragma once
// The port settings dialog: the available ports (sorted) and the baud rates
// (in the order given), each with its preselected entry. What is offered,
// preselected and stored is decided by the transfer layer; the dialog only
// shows the lists and returns the chosen texts.

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class PortSettingsDialog;
}

class QComboBox;
class QDialogButtonBox;

namespace rvf {

class PortSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit PortSettingsDialog(QWidget *parent = nullptr);
    ~PortSettingsDialog() override;

    void setChoices(const QStringList &ports, const QString &port, const QStringList &baudRates,
                    const QString &baudRate);
    QString port() const;
    QString baudRate() const;

    QComboBox *portList() const;
    QComboBox *baudRateList() const;
    QDialogButtonBox *buttons() const;

private:
    std::unique_ptr<Ui::PortSettingsDialog> ui_;
};

} // namespace rvf
