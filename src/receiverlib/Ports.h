#pragma once
// The serial ports a transfer may use.

#include <QStringList>

namespace rvf {

// The system's serial ports followed by the device paths listed in the
// environment variable RVF_EXTRA_PORTS (comma-separated), without repeats.
QStringList availablePortNames();

inline constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

} // namespace rvf
