#pragma once
// The texts of the transfers, as the program has always shown them (typos
// and double blanks included). Where the program used to show "COM%d", the
// port's own name stands.

#include "Link.h"

#include <QString>

namespace rvf::transferTexts {

inline QString connectAttempt() { return QStringLiteral("Attempt to connect %1 on %2..."); }
inline QString receiverDetected() { return QStringLiteral("Receiver is detected on %1 on %2 baudrate."); }
inline QString downloading() { return QStringLiteral("Downloading RVF data..."); }
inline QString unpacking() { return QStringLiteral("Unpacking RVF data..."); }
inline QString writing() { return QStringLiteral("Writing RVF data to a file..."); }
inline QString downloaded() { return QStringLiteral("RVF data successfully downloaded and stored."); }
inline QString connectionError() { return QStringLiteral("Receiver Connection Error."); }
inline QString checksumError() { return QStringLiteral("RVF data image checksum error."); }
inline QString cannotReceive() { return QStringLiteral("Cannot receive RVF data."); }
inline QString imageError() { return QStringLiteral("RVF data image error."); }
inline QString fileWritingError() { return QStringLiteral("File writing error."); }
inline QString saveDownloadTitle() { return QStringLiteral("Save downloaded RVF data to Project"); }
inline QString terminateDownload() { return QStringLiteral("Terminate RVF data downloading process?"); }
inline QString terminateUpload() { return QStringLiteral("Terminate RVF data uploading  process?"); }
inline QString imageFileError() { return QStringLiteral("Image file error"); }
inline QString preparingImageError() { return QStringLiteral("Preparing image error"); }
inline QString loadingError() { return QStringLiteral("Loading error"); }
inline QString loadingStarted() { return QStringLiteral("Loading process started."); }
inline QString loadingPercent() { return QStringLiteral("Loading: %1%"); }

// Said beside the message of a transfer whose port the user may not open.
// `group` owns the device; when it is unknown (or root, which no user should
// join) the usual one is named.
inline QString portPermission(const QString &port, const QString &group)
{
    const bool known = !group.isEmpty() && group != QLatin1String("root");
    const QString name = known ? group : QStringLiteral("dialout");
    return QStringLiteral("You lack permission to open the port %1. On Linux, a serial port can be opened by the "
                          "members of the group that owns the device (%2). Ask for membership of that group (for "
                          "example: sudo usermod -aG %3 $USER), then log out and log in again.")
        .arg(port, known ? QStringLiteral("here %1").arg(group) : QStringLiteral("usually dialout"), name);
}

// Said beside the message of a transfer whose line to the receiver failed in
// a way the user can mend: the permission to a serial port, or what became of
// the connection to a network address (named as the user gave it). Empty for
// the faults a serial port leaves to the message itself.
inline QString linkProblem(PortOpenResult fault, const QString &port, const QString &group, const QString &detail)
{
    const bool network = isNetworkPort(port);
    switch (fault) {
    case PortOpenResult::PermissionDenied:
        return portPermission(port, group);
    case PortOpenResult::BadAddress:
        return QStringLiteral("%1 is not a network address. Write it as tcp://HOST:PORT, with a port from 1 to 65535 "
                              "(for example tcp://192.168.1.20:4001).")
            .arg(port);
    case PortOpenResult::ConnectionRefused:
        return QStringLiteral("The connection to %1 was refused: nothing takes connections on that port of the host. "
                              "Check the adapter's address and port, and that no other program is connected to it.")
            .arg(port);
    case PortOpenResult::HostNotFound:
        return QStringLiteral("The host of %1 is not known. Check its name, or give its IP address.").arg(port);
    case PortOpenResult::TimedOut:
        return QStringLiteral("No connection to %1 came about within %2 seconds. Check that the host is switched on "
                              "and can be reached from this computer.")
            .arg(port)
            .arg(kConnectTimeoutMs / 1000);
    case PortOpenResult::ConnectionLost:
        return network ? QStringLiteral("The connection to %1 was closed or reset by the other end.").arg(port)
                       : QString();
    case PortOpenResult::Failed:
        if (network)
            return detail.isEmpty() ? QStringLiteral("No connection to %1 could be made.").arg(port)
                                    : QStringLiteral("No connection to %1 could be made: %2.").arg(port, detail);
        return QString();
    case PortOpenResult::Opened:
    case PortOpenResult::NotFound:
        break;
    }
    return QString();
}

// Said when the connection to a network address came about but no receiver
// answered through it: the adapter is there, its serial side is not talking.
inline QString noReceiverBehind(const QString &port)
{
    return QStringLiteral("The connection to %1 is open, but no receiver answered through it. Check the adapter's "
                          "serial side: its speed, and the cable to the receiver.")
        .arg(port);
}

} // namespace rvf::transferTexts
