#pragma once
// The upload library: puts images into a container file and sends the
// container to the receiver on a thread of its own, reporting start,
// progress and end by signals.

#include "Link.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QThread;

namespace rvf {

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

// One image as the container holds it (see the protocol document).
struct ContainerEntry {
    QByteArray name; // at most 8 bytes
    std::uint32_t kind = 0;
    std::uint32_t loadAddress = 0;
    // The receiver's loader options of the entry; every image the program
    // sends carries these.
    std::array<std::uint8_t, 4> loaderOptions{5, 0, 1, 1};
};

// Appends `image` to the container file `container` as `entry`; false when the
// container is missing or no container, the image cannot be read or the name
// is too long.
bool addImageToContainer(const QString &container, const QString &image, const ContainerEntry &entry);

// The ports an upload may use, in the order the system lists them.
QStringList availablePorts();

// Sends a container to the receiver. One upload at a time per uploader.
class Uploader : public QObject {
    Q_OBJECT
public:
    explicit Uploader(LinkFactory makeLink = PortLink::factory(), QObject *parent = nullptr);
    // Stops a running upload and waits for its thread.
    ~Uploader() override;

    // Opens `port` at `baudRate` and starts sending the container file in the
    // background; false when it could not start (lastResult() and
    // lastPortOpen() say why).
    bool start(const QString &port, int baudRate, const QString &container);
    // Asks a running upload to end; it ends with UploadCancelled.
    void stop();
    bool running() const;
    int lastResult() const;
    PortOpenResult lastPortOpen() const;
    // What the line of the last upload said went wrong (its open, or
    // ConnectionLost under way), with the system's words; Opened when nothing.
    PortOpenResult lastFault() const;
    QString lastFaultDetail() const;

signals:
    // Emitted on the upload's thread; receivers on other threads get them queued.
    void started();
    void progress(int percent);
    void blockProgress(int done, int total);
    // Every upload that started ends with this, whatever its result.
    void finished(int result);

private:
    void joinThread();
    int transfer(ByteLink &link, const QByteArray &container);

    LinkFactory makeLink_;
    mutable std::mutex mutex_;
    // A QThread, not a std::thread: the serial port needs Qt's event
    // dispatcher on the thread that uses it.
    std::unique_ptr<QThread> thread_;
    bool running_ = false;
    std::atomic<bool> stop_{false};
    int lastResult_ = UploadOk;
    PortOpenResult lastPortOpen_ = PortOpenResult::Opened;
    PortOpenResult lastFault_ = PortOpenResult::Opened;
    QString lastFaultDetail_;
};

} // namespace rvf
