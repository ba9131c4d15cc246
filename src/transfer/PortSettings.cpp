/*
 * Wraps the port dialog with what it needs: the ports the upload library finds, a fixed list of
 * eight rates, and preselections read from QSettings when they are still on offer. choose stores
 * the user's pick before its last check. A choice that is then refused for lack of ports is still
 * preselected next time.
 */
#include "PortSettings.h"

#include "Link.h"
#include "Upload.h"

namespace rvf {

namespace {
const QString kSection = QStringLiteral("Port Settings");
const QString kNoPort = QStringLiteral("Can not find available port.");
} // namespace

QStringList PortSettings::listAvailablePorts()
{
    // Names are kept whole, however long: a cut name would be no port at all.
    return availablePorts();
}

QStringList PortSettings::baudRates()
{
    return {QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),
            QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
}

QString PortSettings::preselectedPort(const QStringList &ports, const QString &stored)
{
    if (ports.contains(stored))
        return stored;
    // QStringList::value gives an empty string when the list is empty, which can happen when the
    // dialog offers network addresses.
    return ports.value(0);
}

QString PortSettings::preselectedBaudRate(const QString &stored)
{
    const QStringList rates = baudRates();
    // A stored "300", or an empty value, falls back to "115200".
    return rates.contains(stored) ? stored : rates.last();
}

std::optional<Prompter::PortChoice> PortSettings::choose(Prompter &prompter, QSettings *settings)
{
    // A network address needs no serial port: only a dialog that cannot
    // take one ends here without ports.
    const QStringList ports = listAvailablePorts();
    if (ports.isEmpty() && !prompter.offersNetworkPorts()) {
        prompter.notify(kNoPort);
        return std::nullopt;
    }
    QString storedPort, storedRate = QStringLiteral("115200");
    if (settings) {
        storedPort = settings->value(kSection + QStringLiteral("/Port")).toString();
        storedRate = settings->value(kSection + QStringLiteral("/Baudrate"), storedRate).toString();
    }
    const auto choice = prompter.choosePort(ports, preselectedPort(ports, storedPort), baudRates(),
                                            preselectedBaudRate(storedRate));
    if (!choice)
        return std::nullopt;
    if (settings) {
        settings->setValue(kSection + QStringLiteral("/Port"), choice->port);
        settings->setValue(kSection + QStringLiteral("/Baudrate"), choice->baudRate);
    }
    // Ports are listed again because they may have gone while the dialog was open. A network
    // address needs none.
    if (!isNetworkPort(choice->port) && listAvailablePorts().isEmpty()) {
        prompter.notify(kNoPort);
        return std::nullopt;
    }
    return choice;
}

} // namespace rvf
