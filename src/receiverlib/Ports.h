#pragma once
// The serial ports a transfer may use.

#include <QStringList>

namespace rvf {

// The system's serial ports followed by the device paths listed in the
// environment variable RVF_EXTRA_PORTS (comma-separated), without repeats.
// When RVF_SYSTEM_PORTS is set (even empty), its comma-separated names stand
// in for the system's ports, so that a test decides which ports exist
// whatever the machine has.
QStringList availablePortNames();

// A time-out of the receiver protocols, multiplied by the factor in the
// environment variable RVF_LINK_TIMEOUT_SCALE (1 to 100; 1 when unset or
// unusable), so that a slow machine (sanitizers, load) can give a receiver
// more time to answer without changing what the wire carries.
int scaledTimeout(int milliseconds);

inline constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// The rates a monitor may listen at: the transfers' and the faster ones at
// which a receiver's own output may run.
inline constexpr int kListeningRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

} // namespace rvf
