#pragma once
// The upload library: sends an image container to the receiver on a thread
// of its own and reports start, progress and end through an UploadNotifier.

#include <QObject>
#include <QString>
#include <cstdint>

namespace rvf {

class UploadNotifier : public QObject {
    Q_OBJECT
signals:
    void started();
    void progress(int percent);
    void finished(int result);
};

// Result codes of an upload.
enum UploadResultCode : int {
    UploadOk = 0,
    UploadNoReceiver = 1,
    UploadInvalidReceiver = 2,
    UploadFileError = 3,
    UploadPortOpenError = 4,
    UploadPortRateError = 5,
    UploadPortWriteError = 6,
    UploadPortReadError = 7,
    UploadPortLost = 8,
    UploadTimeout = 9,
    UploadChecksumFailed = 10,
    UploadNak = 11,
    UploadLogError = 12,
    UploadProgramError = 13,
    UploadOptionsError = 14,
    UploadUnknownError = 15,
    UploadCancelled = 16,
    UploadMemoryOverflow = 750,
};

// The available ports, comma-separated, into `buffer` (NUL-terminated, cut to
// fit `size`); false when there is none.
bool UPL_IsAvailable(char *buffer, int size);

// Appends `image` to the container `target` as an entry (see the protocol
// document for the format).
bool UPL_AddImage(const QString &target, const QString &image, int a, int b, int c, int d, const char *name,
                  std::uint32_t kind, std::uint32_t loadAddress);

// Opens `port` at `baudRate` and starts sending `target` in the background;
// false when it could not start (UPL_Result then says why). The notifier must
// outlive the upload (UPL_Wait).
bool UPL_Start(const char *mode, const QString &port, int baudRate, const QString &target, int a, int b,
               UploadNotifier *notifier, int c);

// The result of the last upload on `port` (also after a failed start).
int UPL_Result(const QString &port);

// Asks a running upload on `port` to end; it ends with UploadCancelled.
void UPL_Stop(const QString &port);

// Returns when no upload runs any more, or after `timeoutMs`; true when none runs.
bool UPL_Wait(int timeoutMs);

} // namespace rvf
