#pragma once
// The Upload, Download and Stop connection commands. The controller lives on
// the user-interface thread; the download runs on a worker thread that asks
// the user and changes the window only through this controller, which does
// that work back on its own thread. Nothing here waits by serving events: the
// end of a worker, of an upload or of a stop arrives as a signal.

#include "ImageClient.h"
#include "Link.h"
#include "Project.h"
#include "Prompter.h"
#include "ReceiverClient.h"
#include "Upload.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace rvf {

class TransferController : public QObject {
    Q_OBJECT
public:
    // `programDir` holds Fld_usd.bin and tmp_image.bin and receives tmp.bin;
    // `settings` keeps the port settings (none: nothing is stored).
    TransferController(Project &project, Prompter &prompter, MainFrameLink &frame, QSettings *settings,
                       QString programDir, QObject *parent = nullptr);
    // Stops what runs and waits for it; a question the worker is waiting for
    // is answered with Cancel.
    ~TransferController() override;

    // The line of the next transfers (by default a serial port or a network
    // address, as the port text says); tests put a stand-in here.
    void setLinkFactory(LinkFactory makeLink);

    // Upload: the editor's edits, the check, the image, then the upload.
    void uploadCommand();
    bool startUpload(const QString &imagePath);
    bool uploading() const { return uploading_; }

    void downloadCommand();
    bool downloading() const { return workerRunning_.load(); }
    // The last download wrote its project.
    bool lastDownloadStored() const { return downloadStored_.load(); }

    // Reads the receiver's stored image into memory as Download does (the
    // port, the connection, the blocks, progress, Stop and the messages of a
    // failure are the download's), writing no file; storedImageRead tells the
    // end. Before the blocks it asks whether the receiver stores an image at
    // all, so that one that stores none is told apart from a failure.
    void readStoredImage();
    struct StoredImage {
        bool stored = false; // false: the receiver says it stores no image
        PackedFiles files;
    };
    // What the last read gave; nullopt when it was stopped or failed (the
    // user has been told why). Read it after storedImageRead.
    const std::optional<StoredImage> &lastStoredImage() const { return storedImage_; }

    // A transfer runs, or a stopped one has not ended yet.
    bool busy() const { return uploading_ || downloading(); }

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

    // Stop connection; false when the user chose not to stop. A running
    // transfer is asked to end and the command finishes later, with
    // connectionStopped; stopPending() says it has not yet.
    bool stopConnection();
    bool stopPending() const { return stopPending_ != Stopping::Nothing; }

    // The port of the last transfer (its name stands where "COM%d" stood).
    QString portName() const;

    static QString uploadResultText(int code);

    // The user gives another command: the result a finished transfer left in
    // the status bar is old news, and goes. Nothing changes while one runs.
    void dismissResult();

signals:
    // A transfer has begun moving blocks.
    void transferStarted();
    // Blocks done of blocks in all, for the download and the upload alike;
    // a download tells it at most twenty times a second, its last block always.
    void blockProgress(int done, int total);
    // A transfer has stopped moving blocks, before its result is shown.
    void transferEnded();
    void downloadFinished();
    void storedImageRead();
    void uploadFinished(int result);
    // The Stop connection command has finished.
    void connectionStopped();

private:
    enum class Stopping { Nothing, Upload, Download };
    // What the download worker does with the image it reads.
    enum class Purpose { Save, Read };

    void onUploadStarted();
    void onUploadProgress(int percent);
    void onUploadFinished(int result);
    void finishStop();

    void startWorker(Purpose purpose);
    // The worker's side.
    void runDownload(std::shared_ptr<ImageClient> client, Purpose purpose);
    bool saveDownload(const PackedFiles &files);
    void postStatus(const QString &text);
    // Runs `work` on the controller's thread and waits for it; false when the
    // controller is going away, in which case the work never runs.
    bool onOwnThread(std::function<void()> work);
    Button askFromWorker(const QString &text, ButtonSet buttons);
    void finishDownload(Purpose purpose);
    void restoreCommands();
    // The second paragraph of a transfer's message about its line, or empty
    // (with the two line feeds that set it apart).
    QString linkProblem(PortOpenResult fault, const QString &port, const QString &detail = QString()) const;

    Project &project_;
    Prompter &prompter_;
    MainFrameLink &frame_;
    QSettings *settings_;
    QString programDir_;
    LinkFactory makeLink_;

    std::unique_ptr<Uploader> uploader_;
    LinkNotifier linkNotifier_;
    bool uploading_ = false;
    mutable std::mutex portMutex_;
    QString portName_;

    std::unique_ptr<QThread> worker_; // the download worker
    std::atomic<bool> workerRunning_{false};
    std::atomic<bool> downloadStored_{false};
    std::optional<StoredImage> storedImage_; // written by the worker, read after it has ended
    std::atomic<bool> abandoned_{false}; // the controller is being destroyed
    BlockPhase blockPhase_;
    std::mutex clientMutex_;
    std::shared_ptr<ImageClient> activeClient_;

    // The status bar shows the result of a finished transfer.
    bool resultShown_ = false;
    Stopping stopPending_ = Stopping::Nothing;
    // How long Stop waits for the transfer to end before it gives up on it.
    QTimer stopDeadline_;
};

} // namespace rvf
