#include "Ports.h"

#include <QSerialPortInfo>

namespace rvf {

QStringList availablePortNames()
{
    QStringList names;
    if (qEnvironmentVariableIsSet("RVF_SYSTEM_PORTS")) {
        for (const QString &name : qEnvironmentVariable("RVF_SYSTEM_PORTS").split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!name.trimmed().isEmpty())
                names.append(name.trimmed());
    } else {
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            names.append(info.portName().startsWith(QLatin1Char('/')) || info.portName().startsWith(QLatin1String("COM"))
                             ? info.portName()
                             : info.systemLocation());
    }
    const QString extra = qEnvironmentVariable("RVF_EXTRA_PORTS");
    for (const QString &name : extra.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !names.contains(trimmed))
            names.append(trimmed);
    }
    return names;
}

int scaledTimeout(int milliseconds)
{
    // Read at every wait (a few hundred a second at most), so that a test can
    // run a transfer with the real time-outs beside others that stretch them.
    bool ok = false;
    const double value = qEnvironmentVariable("RVF_LINK_TIMEOUT_SCALE").toDouble(&ok);
    const double factor = ok && value >= 1.0 && value <= 100.0 ? value : 1.0;
    return static_cast<int>(milliseconds * factor);
}

} // namespace rvf
