#pragma once
// Choosing the port and rate of a transfer: the available serial ports (a
// network address, tcp://HOST:PORT, where the dialog takes one), the choice
// made last time, and the user's new choice kept for next time.

#include "Prompter.h"

#include <QSettings>
#include <QStringList>
#include <optional>

namespace rvf {

class PortSettings {
public:
    // The ports the upload library reports, in its order.
    static QStringList listAvailablePorts();
    static QStringList baudRates();

    // The stored port when it is available, else the first port.
    static QString preselectedPort(const QStringList &ports, const QString &stored);
    // The stored rate when the list offers it, else the last entry (115200).
    static QString preselectedBaudRate(const QString &stored);

    // The port settings dialog as the transfers run it. `settings` keeps the
    // "Port Settings" entries; without it nothing is read or stored.
    static std::optional<Prompter::PortChoice> choose(Prompter &prompter, QSettings *settings);

    // The port's number in the texts of the transfer is its name; the rate
    // is the decimal value of its text.
    static int baudRateOf(const QString &text) { return text.toInt(); }
};

} // namespace rvf
