#pragma once
// The texts of the transfers, as the program has always shown them (typos
// and double blanks included). Where the program used to show "COM%d", the
// port's own name stands.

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

} // namespace rvf::transferTexts
