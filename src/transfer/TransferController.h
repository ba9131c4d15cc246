#pragma once
// The Upload, Download and Stop connection commands. The controller lives on
// the user-interface thread; the download runs on a worker thread that asks
// the user and changes the window only through this controller, which does
// that work back on its own thread.

#include "ImageClient.h"
#include "Project.h"
#include "Prompter.h"
#include "ReceiverClient.h"
#include "Upload.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QThread;

namespace rvf {

class TransferController : public QObject {
    Q_OBJECT
public:
    // `programDir` holds Fld_usd.bin and tmp_image.bin and receives tmp.bin;
    // `settings` keeps the port settings (none: nothing is stored).
    TransferController(Project &project, Prompter &prompter, MainFrameLink &frame, QSettings *settings,
                       QString programDir, QObject *parent = nullptr);
    ~TransferController() override;

    // Upload: the editor's edits, the check, the image, then the upload.
    void uploadCommand();
    bool startUpload(const QString &imagePath);
    bool uploading() const { return uploading_; }

    void downloadCommand();
    bool downloading() const { return workerRunning_.load(); }
    // The last download wrote its project.
    bool lastDownloadStored() const { return downloadStored_.load(); }

    // The block phase of the last download: from the first image query to
    // the last block, with the bytes that crossed the line meanwhile. Read it
    // after downloadFinished.
    struct BlockPhase {
        double seconds = 0;
        std::uint64_t bytesSent = 0;
        std::uint64_t bytesReceived = 0;
        int baudRate = 0;
    };
    BlockPhase lastBlockPhase() const { return blockPhase_; }

    // Stop connection; false when the user chose not to stop.
    bool stopConnection();

    // The port of the last transfer (its name stands where "COM%d" stood).
    QString portName() const;

    static QString uploadResultText(int code);

signals:
    void downloadFinished();
    void downloadProgress(int percent);
    void uploadFinished(int result);

private:
    void onUploadStarted();
    void onUploadProgress(int percent);
    void onUploadFinished(int result);

    // The worker's side.
    void runDownload(std::shared_ptr<ImageClient> client);
    bool saveDownload(const PackedFiles &files);
    void postStatus(const QString &text);
    Button askFromWorker(const QString &text, ButtonSet buttons);
    void finishDownload();
    void restoreCommands();

    Project &project_;
    Prompter &prompter_;
    MainFrameLink &frame_;
    QSettings *settings_;
    QString programDir_;

    UploadNotifier uploadNotifier_;
    LinkNotifier linkNotifier_;
    bool uploading_ = false;
    mutable std::mutex portMutex_;
    QString portName_;

    std::unique_ptr<QThread> worker_; // the download worker
    std::atomic<bool> workerRunning_{false};
    std::atomic<bool> downloadStored_{false};
    BlockPhase blockPhase_;
    std::mutex clientMutex_;
    std::shared_ptr<ImageClient> activeClient_;
};

} // namespace rvf
