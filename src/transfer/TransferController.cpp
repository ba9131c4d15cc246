#include "TransferController.h"

#include "FileChoosers.h"
#include "FileReplace.h"
#include "ImageBuilder.h"
#include "Link.h"
#include "PathRules.h"
#include "PortSettings.h"
#include "PrivateProfile.h"
#include "TransferTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <chrono>

namespace rvf {

namespace texts = transferTexts;

TransferController::TransferController(Project &project, Prompter &prompter, MainFrameLink &frame,
                                       QSettings *settings, QString programDir, QObject *parent)
    : QObject(parent), project_(project), prompter_(prompter), frame_(frame), settings_(settings),
      programDir_(std::move(programDir))
{
    connect(&uploadNotifier_, &UploadNotifier::started, this, &TransferController::onUploadStarted,
            Qt::QueuedConnection);
    connect(&uploadNotifier_, &UploadNotifier::progress, this, &TransferController::onUploadProgress,
            Qt::QueuedConnection);
    connect(&uploadNotifier_, &UploadNotifier::finished, this, &TransferController::onUploadFinished,
            Qt::QueuedConnection);
    connect(
        &linkNotifier_, &LinkNotifier::connectAttempt, this,
        [this](const QString &port, int baud) {
            frame_.setStatusText(port.isEmpty() || baud == 0 ? QString()
                                                              : texts::connectAttempt().arg(port).arg(baud));
        },
        Qt::QueuedConnection);
}

TransferController::~TransferController()
{
    // Nothing may outlive the controller: stop what runs and wait for it,
    // serving the worker's questions meanwhile.
    {
        std::lock_guard lock(clientMutex_);
        if (activeClient_)
            activeClient_->Stop();
    }
    while (workerRunning_.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    if (worker_)
        worker_->wait();
    if (uploading_) {
        UPL_Stop(portName());
        UPL_Wait(5000);
    }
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

void TransferController::restoreCommands()
{
    frame_.enableCommand(ID_DOWNLOAD, true);
    frame_.enableCommand(ID_UPLOAD, project_.hasRoot() && !project_.nodes().empty());
    frame_.enableCommand(ID_STOP_CONNECTION, false);
    frame_.stopAnimation();
}

// --- upload ----------------------------------------------------------------

void TransferController::uploadCommand()
{
    if (uploading_ || downloading())
        return;
    if (const auto image = prepareUpload(project_, prompter_))
        startUpload(*image);
}

bool TransferController::startUpload(const QString &imagePath)
{
    frame_.setStatusText(QString());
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
    QFile::remove(container);
    if (!QFile::copy(dir.filePath(QStringLiteral("Fld_usd.bin")), container)) {
        prompter_.notify(texts::imageFileError());
        return false;
    }
    if (!UPL_AddImage(container, imagePath, 5, 0, 1, 1, "USERDEF", 7, 0xA00EC400u) ||
        !UPL_AddImage(container, dir.filePath(QStringLiteral("tmp_image.bin")), 5, 0, 1, 1, "USERDEF", 6,
                      0xA00E8800u)) {
        prompter_.notify(texts::preparingImageError());
        return false;
    }
    if (!UPL_Start("DG", choice->port, baudRate, container, 1, 0x80, &uploadNotifier_, 0)) {
        UPL_Result(choice->port);
        prompter_.notify(texts::loadingError());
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
    prompter_.openLoadingNotice(texts::loadingStarted());
}

void TransferController::onUploadProgress(int percent)
{
    frame_.setStatusText(texts::loadingPercent().arg(std::min(percent, 100)));
}

void TransferController::onUploadFinished(int result)
{
    const QString text = uploadResultText(result);
    prompter_.closeLoadingNotice();
    frame_.setStatusText(text);
    frame_.stopAnimation();
    prompter_.notify(text);
    uploading_ = false;
    frame_.enableCommand(ID_UPLOAD, true);
    frame_.enableCommand(ID_DOWNLOAD, true);
    frame_.enableCommand(ID_STOP_CONNECTION, false);
    frame_.setWaitCursor(false);
    emit uploadFinished(result);
}

// --- stop connection ---------------------------------------------------------

bool TransferController::stopConnection()
{
    if (uploading_) {
        if (prompter_.ask(texts::terminateUpload(), ButtonSet::OkCancel) != Button::Ok)
            return false;
        frame_.enableCommand(ID_STOP_CONNECTION, false);
        UPL_Stop(portName());
        // Let the end of the upload arrive and be shown before waiting for it.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        UPL_Wait(2000);
    } else if (downloading()) {
        if (prompter_.ask(texts::terminateDownload(), ButtonSet::OkCancel) != Button::Ok)
            return false;
        frame_.enableCommand(ID_STOP_CONNECTION, false);
        std::shared_ptr<ImageClient> client;
        {
            std::lock_guard lock(clientMutex_);
            client = activeClient_;
        }
        if (client)
            client->Stop();
        // The worker is served meanwhile, so that it can reach its end. One
        // that has not ended in 3 seconds is left to finish on its own; it
        // owns what it uses and is joined later.
        for (int i = 0; i < 30 && downloading(); ++i) {
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 100)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    restoreCommands();
    return true;
}

// --- download ------------------------------------------------------------------

void TransferController::downloadCommand()
{
    if (downloading() || uploading_)
        return;
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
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
    // A QThread: the serial port needs Qt's event dispatcher on its thread.
    worker_.reset(QThread::create([this, client] { runDownload(client); }));
    worker_->start();
}

void TransferController::postStatus(const QString &text)
{
    QMetaObject::invokeMethod(this, [this, text] { frame_.setStatusText(text); }, Qt::QueuedConnection);
}

Button TransferController::askFromWorker(const QString &text, ButtonSet buttons)
{
    Button answer = Button::Cancel;
    QMetaObject::invokeMethod(this, [&] { answer = prompter_.ask(text, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
}

void TransferController::finishDownload()
{
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
    restoreCommands();
    emit downloadFinished();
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

void TransferController::runDownload(std::shared_ptr<ImageClient> client)
{
    std::optional<Prompter::PortChoice> choice;
    QMetaObject::invokeMethod(
        this, [&] { choice = PortSettings::choose(prompter_, settings_); }, Qt::BlockingQueuedConnection);
    if (choice) {
        QMetaObject::invokeMethod(this, [this] { frame_.startAnimation(); }, Qt::QueuedConnection);
        const int chosenRate = PortSettings::baudRateOf(choice->baudRate);
        {
            std::lock_guard lock(portMutex_);
            portName_ = choice->port;
        }
        CLink link;
        link.Connect(1, false);
        client->resetReassembly();
        client->lastChecksumValid = 1;
        client->SetLink(&link);
        client->OpenPort(choice->port, false);
        client->SetNotifier(&linkNotifier_);

        int foundRate = 0;
        bool connected = client->AutoConnect(chosenRate);
        if (connected) {
            foundRate = link.currentBaudRate;
            if (link.currentBaudRate != chosenRate)
                client->ResetBaudRate(chosenRate, true);
            if (link.currentBaudRate < 9600)
                client->ResetBaudRate(9600, true);
            connected = client->DetectReceiver();
        }
        if (connected) {
            postStatus(texts::receiverDetected().arg(choice->port).arg(link.currentBaudRate));
            pause(*client, 1500);
            const auto phaseStart = std::chrono::steady_clock::now();
            const std::uint64_t sentBefore = client->bytesSent(), receivedBefore = client->bytesReceived();
            const bool written = client->WriteMessage(ImageClient::ImageQuery);
            if (!client->stopRequested() && written) {
                const bool answered = client->WaitResponse(2000, ImageClient::ImageBlockReplyFirst, 0, 0);
                postStatus(texts::downloading());
                if (answered) {
                    while (!client->complete && !client->stopRequested() && !client->oversized) {
                        const int n = client->expectedBlock;
                        client->WriteMessage(ImageClient::ImageQuery + n);
                        if (client->stopRequested())
                            break;
                        if (client->WaitResponse(2000, ImageClient::ImageBlockReplyFirst + n, 0, 0)) {
                            if (client->packHeader.packedSize > 0)
                                emit downloadProgress(static_cast<int>(
                                    std::min<std::size_t>(100, client->receivedBytes * 100 / client->packHeader.packedSize)));
                            continue;
                        }
                        if (client->stopRequested())
                            break;
                        if (client->lastChecksumValid == 0)
                            client->WriteMessage(ImageClient::ImageQuery + n);
                        if (!client->WaitResponse(3000, ImageClient::ImageBlockReplyFirst + n, 0, 0))
                            break;
                    }
                }
            }
            blockPhase_ = {std::chrono::duration<double>(std::chrono::steady_clock::now() - phaseStart).count(),
                           client->bytesSent() - sentBefore, client->bytesReceived() - receivedBefore,
                           link.currentBaudRate};
            if (foundRate > 0)
                client->ResetBaudRate(foundRate, true);
        } else if (!client->stopRequested()) {
            askFromWorker(texts::connectionError(), ButtonSet::Ok);
        }
        client->ClosePort();

        if (!client->stopRequested()) {
            if (client->oversized) {
                askFromWorker(texts::imageError(), ButtonSet::Ok);
            } else if (!client->complete) {
                askFromWorker(client->lastChecksumValid == 0 ? texts::checksumError() : texts::cannotReceive(),
                              ButtonSet::Ok);
            } else {
                postStatus(texts::unpacking());
                std::string error;
                const auto files =
                    unpackFiles(client->packHeader, std::string_view(client->packedData), error);
                if (!files)
                    askFromWorker(texts::imageError(), ButtonSet::Ok);
                else if (saveDownload(*files)) {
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
    QMetaObject::invokeMethod(this, [this] { finishDownload(); }, Qt::QueuedConnection);
}

bool TransferController::saveDownload(const PackedFiles &files)
{
    postStatus(texts::writing());
    std::optional<QString> chosen;
    const FileChooser chooser{FileChooser::Kind::Save,
                              texts::saveDownloadTitle(),
                              {{QStringLiteral(" Project Files (*.PRJ)"), QStringLiteral("*.prj")},
                               {QStringLiteral(" All files (*.*)"), QStringLiteral("*.*")}},
                              QStringLiteral("prj"),
                              false,
                              true};
    QMetaObject::invokeMethod(
        this, [&] { chosen = choosers::chooseSaveFile(prompter_, chooser); }, Qt::BlockingQueuedConnection);
    if (!chosen) {
        postStatus(QString());
        return false;
    }
    // A name typed without an extension has gained ".prj"; the other files
    // take the name without its extension, in the chosen folder.
    const QString projectPath = *chosen;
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
