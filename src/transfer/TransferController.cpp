#include "TransferController.h"

#include "DownloadBlocks.h"
#include "FileChoosers.h"
#include "FileReplace.h"
#include "ImageBuilder.h"
#include "PathRules.h"
#include "PortSettings.h"
#include "PrivateProfile.h"
#include "TransferTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

#include <chrono>
#include <future>
#include <thread>

namespace rvf {

namespace texts = transferTexts;

namespace {
// Stop waits this long for the end of an upload: the end message, then the
// library itself.
constexpr int kUploadStopMs = 1500 + 2000;
// And this long for a download's worker.
constexpr int kDownloadStopMs = 30 * 100;
// Making the working copy takes milliseconds; another upload holding it
// longer than this is taken as stuck.
constexpr int kWorkingCopyWaitMs = 10000;
} // namespace

TransferController::TransferController(Project &project, Prompter &prompter, MainFrameLink &frame,
                                       QSettings *settings, QString programDir, QObject *parent)
    : QObject(parent), project_(project), prompter_(prompter), frame_(frame), settings_(settings),
      programDir_(std::move(programDir))
{
    setLinkFactory(PortLink::factory());
    connect(
        &linkNotifier_, &LinkNotifier::connectAttempt, this,
        [this](const QString &port, int baud) {
            frame_.setStatusText(port.isEmpty() || baud == 0 ? QString()
                                                              : texts::connectAttempt().arg(port).arg(baud));
        },
        Qt::QueuedConnection);
    stopDeadline_.setSingleShot(true);
    connect(&stopDeadline_, &QTimer::timeout, this, &TransferController::finishStop);
}

TransferController::~TransferController()
{
    // Nothing may outlive the controller: stop what runs and wait for it.
    // The worker may be waiting for an answer from this thread, which will
    // not come any more: it is told so and takes Cancel.
    abandoned_ = true;
    {
        std::lock_guard lock(clientMutex_);
        if (activeClient_)
            activeClient_->stop();
    }
    if (worker_)
        worker_->wait();
    uploader_.reset(); // stops and waits for a running upload
}

void TransferController::setLinkFactory(LinkFactory makeLink)
{
    if (busy())
        return;
    makeLink_ = std::move(makeLink);
    uploader_ = std::make_unique<Uploader>(makeLink_);
    connect(uploader_.get(), &Uploader::started, this, &TransferController::onUploadStarted, Qt::QueuedConnection);
    connect(uploader_.get(), &Uploader::progress, this, &TransferController::onUploadProgress, Qt::QueuedConnection);
    connect(uploader_.get(), &Uploader::blockProgress, this, &TransferController::blockProgress, Qt::QueuedConnection);
    connect(uploader_.get(), &Uploader::finished, this, &TransferController::onUploadFinished, Qt::QueuedConnection);
}

QString TransferController::portName() const
{
    std::lock_guard lock(portMutex_);
    return portName_;
}

QString TransferController::uploadResultText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("Loading successfully complete.");
    case 1: return QStringLiteral("Error. No receiver.");
    case 2: return QStringLiteral("Error. Invalid receiver.");
    case 3: return QStringLiteral("File error.");
    case 4: case 5: case 6: case 7: case 8: return QStringLiteral("Port error. ");
    case 9: return QStringLiteral("Timeout.");
    case 10: return QStringLiteral("Error. Checksum failed.");
    case 11: return QStringLiteral("Error 'NAK' returned.");
    case 12: return QStringLiteral("Log error.");
    case 13: return QStringLiteral("Programm error.");
    case 14: return QStringLiteral("Options error.");
    case 15: return QStringLiteral("Unknown error.");
    case 16: return QStringLiteral("Operation canceled by user.");
    case 750: return QStringLiteral("Receiver memory overflow.");
    default: return QString();
    }
}

// A port refused for lack of permission is the user's to mend, and so is a
// network address that cannot be reached: the message says so beside the
// usual text. Other failures add nothing.
QString TransferController::linkProblem(PortOpenResult fault, const QString &port, const QString &detail) const
{
    const QString group = fault == PortOpenResult::PermissionDenied ? QFileInfo(port).group() : QString();
    const QString text = texts::linkProblem(fault, port, group, detail);
    return text.isEmpty() ? QString() : QStringLiteral("\n\n") + text;
}

void TransferController::restoreCommands()
{
    // A stopped worker that has not ended yet still holds the port: Download
    // and Upload come back when it has.
    frame_.enableCommand(ID_DOWNLOAD, !busy());
    frame_.enableCommand(ID_UPLOAD, !busy() && project_.hasRoot() && !project_.nodes().empty());
    frame_.enableCommand(ID_STOP_CONNECTION, false);
    frame_.stopAnimation();
}

// --- upload ----------------------------------------------------------------

void TransferController::uploadCommand()
{
    if (busy())
        return;
    if (const auto image = prepareUpload(project_, prompter_))
        startUpload(*image);
}

bool TransferController::startUpload(const QString &imagePath)
{
    if (busy())
        return false;
    frame_.setStatusText(QString());
    resultShown_ = false;
    const auto choice = PortSettings::choose(prompter_, settings_);
    if (!choice)
        return false;
    const int baudRate = PortSettings::baudRateOf(choice->baudRate);
    {
        std::lock_guard lock(portMutex_);
        portName_ = choice->port;
    }
    const QDir dir(programDir_);
    const QString container = dir.filePath(QStringLiteral("tmp.bin"));
    // Uploads in other processes (two rvfutil runs for two receivers, or
    // rvfutil beside the window) share this folder: the working copy is made
    // and read under a lock, so that none sends a container another is still
    // writing. A folder where no lock can be made cannot take tmp.bin either,
    // and the copy below says so; a lock held too long gives the same text.
    QLockFile workingCopyLock(dir.filePath(QStringLiteral("tmp.bin.lock")));
    if (!workingCopyLock.tryLock(kWorkingCopyWaitMs) && workingCopyLock.error() == QLockFile::LockFailedError) {
        prompter_.notify(texts::imageFileError());
        return false;
    }
    QFile::remove(container);
    if (!QFile::copy(dir.filePath(QStringLiteral("Fld_usd.bin")), container)) {
        prompter_.notify(texts::imageFileError());
        return false;
    }
    // The user's image, then the receiver's factory layout that goes with it.
    const ContainerEntry userImage{"USERDEF", 7, 0xA00EC400u};
    const ContainerEntry factoryImage{"USERDEF", 6, 0xA00E8800u};
    if (!addImageToContainer(container, imagePath, userImage) ||
        !addImageToContainer(container, dir.filePath(QStringLiteral("tmp_image.bin")), factoryImage)) {
        prompter_.notify(texts::preparingImageError());
        return false;
    }
    if (!uploader_->start(choice->port, baudRate, container)) {
        prompter_.notify(texts::loadingError() +
                         linkProblem(uploader_->lastPortOpen(), choice->port, uploader_->lastFaultDetail()));
        return false;
    }
    uploading_ = true;
    frame_.enableCommand(ID_UPLOAD, false);
    frame_.enableCommand(ID_DOWNLOAD, false);
    frame_.enableCommand(ID_STOP_CONNECTION, true);
    frame_.setWaitCursor(true);
    frame_.startAnimation();
    return true;
}

void TransferController::onUploadStarted()
{
    frame_.setStatusText(texts::loadingPercent().arg(0));
    frame_.setWaitCursor(false);
    emit transferStarted();
    prompter_.openLoadingNotice(texts::loadingStarted());
}

void TransferController::onUploadProgress(int percent)
{
    frame_.setStatusText(texts::loadingPercent().arg(std::min(percent, 100)));
}

void TransferController::onUploadFinished(int result)
{
    // The end has come: a Stop waiting for it waits no longer for its time
    // but for the user to close the result, so that closing the program does
    // not take the result box away from under the user.
    if (stopPending_ == Stopping::Upload)
        stopDeadline_.stop();
    const QString text = uploadResultText(result);
    // A connection that broke off, or a receiver that never answered behind
    // a network adapter, is named beside the result in the box.
    QString problem;
    if (result != UploadOk && result != UploadCancelled) {
        const QString port = portName();
        problem = linkProblem(uploader_->lastFault(), port, uploader_->lastFaultDetail());
        if (problem.isEmpty() && result == UploadNoReceiver && isNetworkPort(port))
            problem = QStringLiteral("\n\n") + texts::noReceiverBehind(port);
    }
    emit transferEnded();
    prompter_.closeLoadingNotice();
    frame_.setStatusText(text);
    resultShown_ = true;
    frame_.stopAnimation();
    prompter_.notify(text + problem);
    uploading_ = false;
    frame_.enableCommand(ID_UPLOAD, !busy());
    frame_.enableCommand(ID_DOWNLOAD, !busy());
    frame_.enableCommand(ID_STOP_CONNECTION, false);
    frame_.setWaitCursor(false);
    emit uploadFinished(result);
    if (stopPending_ == Stopping::Upload)
        finishStop();
}

void TransferController::dismissResult()
{
    if (busy() || !resultShown_)
        return;
    resultShown_ = false;
    frame_.setStatusText(QString());
}

// --- stop connection ---------------------------------------------------------

bool TransferController::stopConnection()
{
    if (stopPending())
        return true;
    if (uploading_) {
        if (prompter_.ask(texts::terminateUpload(), ButtonSet::OkCancel) != Button::Ok)
            return false;
        frame_.enableCommand(ID_STOP_CONNECTION, false);
        uploader_->stop();
        // The end of the upload, with its message, finishes the command.
        stopPending_ = Stopping::Upload;
        stopDeadline_.start(kUploadStopMs);
        return true;
    }
    if (downloading()) {
        if (prompter_.ask(texts::terminateDownload(), ButtonSet::OkCancel) != Button::Ok)
            return false;
        frame_.enableCommand(ID_STOP_CONNECTION, false);
        std::shared_ptr<ImageClient> client;
        {
            std::lock_guard lock(clientMutex_);
            client = activeClient_;
        }
        if (client)
            client->stop();
        // The worker's end finishes the command. One that has not ended in
        // 3 seconds is left to finish on its own; it owns what it uses and is
        // joined when it ends.
        stopPending_ = Stopping::Download;
        stopDeadline_.start(kDownloadStopMs);
        return true;
    }
    restoreCommands();
    emit connectionStopped();
    return true;
}

void TransferController::finishStop()
{
    if (stopPending_ == Stopping::Nothing)
        return;
    stopDeadline_.stop();
    stopPending_ = Stopping::Nothing;
    restoreCommands();
    emit connectionStopped();
}

// --- download ------------------------------------------------------------------

void TransferController::downloadCommand() { startWorker(Purpose::Save); }

void TransferController::readStoredImage() { startWorker(Purpose::Read); }

void TransferController::startWorker(Purpose purpose)
{
    if (busy())
        return;
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
    resultShown_ = false;
    frame_.enableCommand(ID_DOWNLOAD, false);
    frame_.enableCommand(ID_UPLOAD, false);
    frame_.enableCommand(ID_STOP_CONNECTION, true);
    auto client = std::make_shared<ImageClient>();
    {
        std::lock_guard lock(clientMutex_);
        activeClient_ = client;
    }
    workerRunning_ = true;
    downloadStored_ = false;
    storedImage_.reset();
    // A QThread: the serial port needs Qt's event dispatcher on its thread.
    worker_.reset(QThread::create([this, client, purpose] { runDownload(client, purpose); }));
    worker_->start();
}

void TransferController::postStatus(const QString &text)
{
    QMetaObject::invokeMethod(this, [this, text] { frame_.setStatusText(text); }, Qt::QueuedConnection);
}

bool TransferController::onOwnThread(std::function<void()> work)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QMetaObject::invokeMethod(
        this,
        [done, work = std::move(work)] {
            work();
            done->set_value();
        },
        Qt::QueuedConnection);
    // The controller's thread may be in its destructor, waiting for this one.
    while (finished.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (abandoned_.load())
            return false;
    return true;
}

Button TransferController::askFromWorker(const QString &text, ButtonSet buttons)
{
    auto answer = std::make_shared<Button>(Button::Cancel);
    onOwnThread([this, answer, text, buttons] { *answer = prompter_.ask(text, buttons); });
    return *answer;
}

void TransferController::finishDownload(Purpose purpose)
{
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
    // A download that stored its project leaves that news; any other end
    // (stopped, failed with its message, not saved) leaves nothing that still
    // holds, such as "Downloading RVF data...".
    resultShown_ = downloadStored_.load();
    if (!resultShown_)
        frame_.setStatusText(QString());
    restoreCommands();
    emit transferEnded();
    if (purpose == Purpose::Save)
        emit downloadFinished();
    else
        emit storedImageRead();
    if (stopPending_ == Stopping::Download)
        finishStop();
}

namespace {

// Waits in short slices so that Stop is noticed.
void pause(const ImageClient &client, int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!client.stopRequested() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

void TransferController::runDownload(std::shared_ptr<ImageClient> client, Purpose purpose)
{
    auto choice = std::make_shared<std::optional<Prompter::PortChoice>>();
    onOwnThread([this, choice] { *choice = PortSettings::choose(prompter_, settings_); });
    if (*choice && !client->stopRequested()) {
        const Prompter::PortChoice chosen = **choice;
        QMetaObject::invokeMethod(this, [this] { frame_.startAnimation(); }, Qt::QueuedConnection);
        const int chosenRate = PortSettings::baudRateOf(chosen.baudRate);
        {
            std::lock_guard lock(portMutex_);
            portName_ = chosen.port;
        }
        const std::unique_ptr<ByteLink> link = makeLink_();
        client->resetReassembly();
        client->lastChecksumValid = true;
        client->setLink(link.get());
        const PortOpenResult opened = client->openPort(chosen.port);
        client->setNotifier(&linkNotifier_);

        int foundRate = 0;
        bool noImage = false; // the receiver says it stores none
        bool connected = client->autoConnect(chosenRate);
        if (connected) {
            foundRate = link->baudRate();
            if (link->baudRate() != chosenRate)
                client->resetBaudRate(chosenRate);
            if (link->baudRate() < 9600)
                client->resetBaudRate(9600);
            connected = client->detectReceiver();
        }
        if (connected) {
            postStatus(texts::receiverDetected().arg(chosen.port).arg(link->baudRate()));
            pause(*client, 1500);
            if (purpose == Purpose::Read && !client->stopRequested()) {
                noImage = client->askImageStored() == false;
                // Only the image's own sentences speak of its checksum.
                client->lastChecksumValid = true;
            }
            const auto phaseStart = std::chrono::steady_clock::now();
            const std::uint64_t sentBefore = client->bytesSent(), receivedBefore = client->bytesReceived();
            bool announced = false;
            // At high rates the blocks come every few milliseconds; each report
            // wakes the window's thread, so they are told at most twenty times
            // a second (the first and the last always).
            auto lastReport = std::chrono::steady_clock::time_point{};
            DownloadBlocks blocks(*client, [this, &announced, &lastReport](int done, int total) {
                if (!announced) {
                    announced = true;
                    emit transferStarted();
                }
                const auto now = std::chrono::steady_clock::now();
                if (done < total && now - lastReport < std::chrono::milliseconds(50))
                    return;
                lastReport = now;
                emit blockProgress(done, total);
            });
            const DownloadBlocks::First first = noImage ? DownloadBlocks::First::NotSent : blocks.requestFirst();
            if (first != DownloadBlocks::First::NotSent) {
                postStatus(texts::downloading());
                if (first == DownloadBlocks::First::Answered)
                    blocks.receiveRest();
            }
            blockPhase_ = {std::chrono::duration<double>(std::chrono::steady_clock::now() - phaseStart).count(),
                           client->bytesSent() - sentBefore, client->bytesReceived() - receivedBefore,
                           link->baudRate()};
            if (foundRate > 0)
                client->resetBaudRate(foundRate);
        } else if (!client->stopRequested()) {
            // The port that did not open, the connection that broke off, or a
            // network adapter with no receiver talking behind it.
            const PortOpenResult fault = opened != PortOpenResult::Opened ? opened : link->lastFault();
            QString problem = linkProblem(fault, chosen.port, link->faultDetail());
            if (fault == PortOpenResult::Opened && isNetworkPort(chosen.port))
                problem = QStringLiteral("\n\n") + texts::noReceiverBehind(chosen.port);
            askFromWorker(texts::connectionError() + problem, ButtonSet::Ok);
        }
        // A line that broke off under way is named beside the message of the
        // image that did not come whole (it was named already when it broke
        // off while connecting).
        const QString lostLine = connected && link->lastFault() == PortOpenResult::ConnectionLost
                                     ? linkProblem(PortOpenResult::ConnectionLost, chosen.port)
                                     : QString();
        client->closePort();

        if (!client->stopRequested()) {
            if (noImage) {
                storedImage_ = StoredImage{false, {}};
            } else if (client->oversized) {
                askFromWorker(texts::imageError(), ButtonSet::Ok);
            } else if (!client->complete) {
                askFromWorker((client->lastChecksumValid ? texts::cannotReceive() : texts::checksumError()) + lostLine,
                              ButtonSet::Ok);
            } else {
                postStatus(texts::unpacking());
                std::string error;
                const auto files =
                    unpackFiles(client->packHeader, std::string_view(client->packedData), error);
                if (!files) {
                    askFromWorker(texts::imageError(), ButtonSet::Ok);
                } else if (purpose == Purpose::Read) {
                    storedImage_ = StoredImage{true, *files};
                } else if (saveDownload(*files)) {
                    downloadStored_ = true;
                    postStatus(texts::downloaded());
                }
            }
        }
    }
    {
        std::lock_guard lock(clientMutex_);
        if (activeClient_ == client)
            activeClient_.reset();
    }
    workerRunning_ = false;
    QMetaObject::invokeMethod(this, [this, purpose] { finishDownload(purpose); }, Qt::QueuedConnection);
}

bool TransferController::saveDownload(const PackedFiles &files)
{
    postStatus(texts::writing());
    auto chosen = std::make_shared<std::optional<QString>>();
    const FileChooser chooser{FileChooser::Kind::Save,
                              texts::saveDownloadTitle(),
                              {{QStringLiteral(" Project Files (*.PRJ)"), QStringLiteral("*.prj")},
                               {QStringLiteral(" All files (*.*)"), QStringLiteral("*.*")}},
                              QStringLiteral("prj"),
                              false,
                              true,
                              {}};
    onOwnThread([this, chosen, chooser] { *chosen = project_.chooseSaveFile(chooser); });
    if (!*chosen) {
        postStatus(QString());
        return false;
    }
    // A name typed without an extension has gained ".prj"; the other files
    // take the name without its extension, in the chosen folder.
    const QString projectPath = **chosen;
    const QString name = fileTitle(projectPath);
    const QString base = directoryOf(projectPath) + name;

    // All four files or none: each goes to a temporary file first, and only
    // when every one is written are they put in place.
    // Other content of an existing project file stays; one that is there but
    // cannot be read (or is no regular file) is not replaced.
    QByteArray projectBytes;
    bool ok = true;
    if (QFileInfo::exists(projectPath)) {
        if (const auto existing = readInputFile(projectPath))
            projectBytes = QByteArray::fromStdString(*existing);
        else
            ok = false;
    }
    projectBytes = PrivateProfile::writeTo(projectBytes, "MDF File", "Filename", QFile::encodeName(name + ".mdf"));
    projectBytes = PrivateProfile::writeTo(projectBytes, "DATA File", "Filename", QFile::encodeName(name + ".rdf"));
    const std::pair<QString, QByteArray> outputs[] = {
        {base + QLatin1String(".mdf"), QByteArray::fromStdString(files.messageFile)},
        {base + QLatin1String(".rdf"), QByteArray::fromStdString(files.dataFile)},
        {base + QLatin1String(".kel"), QByteArray::fromStdString(files.titlesFile)},
        {projectPath, projectBytes},
    };
    std::vector<std::unique_ptr<QSaveFile>> pending;
    for (const auto &[path, bytes] : outputs) {
        if (!ok)
            break;
        auto file = std::make_unique<QSaveFile>(path);
        if (openForReplacing(*file) || file->write(bytes) != bytes.size()) {
            ok = false;
            break;
        }
        pending.push_back(std::move(file));
    }
    for (auto &file : pending)
        ok = ok && file->commit();
    if (!ok) {
        for (auto &file : pending)
            file->cancelWriting();
        askFromWorker(texts::fileWritingError(), ButtonSet::Ok);
        return false;
    }
    return true;
}

} // namespace rvf
