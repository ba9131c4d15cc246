#include "Ports.h"

#include <QSerialPortInfo>

namespace rvf {

QStringList availablePortNames()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names.append(info.portName().startsWith(QLatin1Char('/')) || info.portName().startsWith(QLatin1String("COM"))
                         ? info.portName()
                         : info.systemLocation());
    const QString extra = qEnvironmentVariable("RVF_EXTRA_PORTS");
    for (const QString &name : extra.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !names.contains(trimmed))
            names.append(trimmed);
    }
    return names;
}

} // namespace rvf
