// Upload, download and verify against the simulated receiver on a
// pseudo-terminal and behind a network adapter, each fault reached through
// its real cause.

#include "BlockReader.h"
#include "ImageBuilder.h"
#include "PortSettings.h"
#include "Project.h"
#include "TestSupport.h"
#include "TransferController.h"
#include "TransferTexts.h"
#include "SentenceScanner.h"
#include "VerifySession.h"
#include "support/DemoLayouts.h"
#include "support/DemoProject.h"
#include "support/EventWait.h"
#include "support/Simulator.h"
#include "support/ProjectFixture.h"
#include "support/ScriptedLinks.h"
#include "support/StandInLink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <thread>

using namespace rvf;

namespace {

using test::Simulator;
using test::waitFor;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TransferTest : public test::ProjectFixture {
protected:
    void SetUp() override
    {
        const QDir bin(QStringLiteral(RVF_PROGRAM_DIR));
        programDir = dir.filePath("program");
        QDir().mkpath(programDir);
        for (const char *name : {"Fld_usd.bin", "tmp_image.bin"})
            ASSERT_TRUE(QFile::copy(bin.filePath(name), programDir + "/" + name));
        controller = std::make_unique<TransferController>(project, prompter, frame, nullptr, programDir);
    }
    void TearDown() override
    {
        controller.reset(); // before the project it works on
        ProjectFixture::TearDown();
    }

    QString openDemo()
    {
        const QString target = dir.filePath("proj");
        EXPECT_EQ(project.openProject(test::copyDemoProject(target)), OpenResult::Opened);
        return target;
    }

    // Runs `start` and serves events until the signal arrives (or 60 s pass).
    template <class Signal>
    bool runUntil(Signal signal, const std::function<void()> &start)
    {
        QEventLoop loop;
        bool arrived = false;
        QObject::connect(controller.get(), signal, &loop, [&] {
            arrived = true;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        start();
        if (!arrived)
            loop.exec();
        return arrived;
    }

    QString programDir;
    std::unique_ptr<TransferController> controller;
};

} // namespace

TEST_F(TransferTest, RoundTripThroughTheReceiver)
{
    const QString target = openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    const QString stored = dir.filePath("stored.img");
    Simulator receiver({"--store", stored});

    TransferController &transfers = *controller;
    prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"});
    prompter.answer("Loading successfully complete.");
    int result = -1;
    {
        QEventLoop loop;
        QObject::connect(&transfers, &TransferController::uploadFinished, &loop, [&](int code) {
            result = code;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        ASSERT_TRUE(transfers.startUpload(*image));
        EXPECT_EQ(frame.state(ID_STOP_CONNECTION), true);
        loop.exec();
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(prompter.shown().contains("Loading process started."));
    EXPECT_EQ(frame.statusTexts.last(), "Loading successfully complete.");
    EXPECT_TRUE(frame.statusTexts.contains("Loading: 100%"));
    EXPECT_EQ(fileBytes(stored), fileBytes(*image));

    const QString downloaded = dir.filePath("back/proj.prj");
    QDir().mkpath(dir.filePath("back"));
    prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"})
        .choose("Save downloaded RVF data to Project", downloaded);
    {
        QEventLoop loop;
        QObject::connect(&transfers, &TransferController::downloadFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        transfers.downloadCommand();
        loop.exec();
    }
    EXPECT_TRUE(transfers.lastDownloadStored());
    for (const char *name : {"demo.mdf", "demo.rdf", "demo.kel"}) {
        const QString extension = QString(name).mid(4);
        EXPECT_EQ(fileBytes(dir.filePath("back/proj" + extension)), fileBytes(target + "/" + name)) << name;
    }
    EXPECT_EQ(fileBytes(downloaded), "[MDF File]\r\nFilename=proj.mdf\r\n[DATA File]\r\nFilename=proj.rdf\r\n");
    EXPECT_TRUE(frame.statusTexts.contains("Receiver is detected on " + receiver.pty() + " on 115200 baudrate."));
    EXPECT_EQ(frame.statusTexts.last(), "RVF data successfully downloaded and stored.");
    EXPECT_EQ(frame.state(ID_DOWNLOAD), true);
    EXPECT_EQ(frame.state(ID_STOP_CONNECTION), false);
    EXPECT_FALSE(frame.animating);
}

TEST_F(TransferTest, DownloadFailures)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    struct Case {
        QStringList options;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {{"--silent"}, {"Receiver Connection Error.", "Cannot receive RVF data."}},
        {{"--no-detect", "--image", *image}, {"Receiver Connection Error.", "Cannot receive RVF data."}},
        {{}, {"Cannot receive RVF data."}}, // nothing stored: block 0 never comes
        {{"--image", *image, "--garble-block", "1"}, {"RVF data image checksum error."}},
        {{"--image", *image, "--drop-block", "2"}, {"Cannot receive RVF data."}},
        {{"--image", *image, "--corrupt-block", "1"}, {"RVF data image error."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        Simulator receiver(c.options);
        prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"});
        for (const QString &message : c.messages)
            prompter.answer(message);
        ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
        prompter.expectDone();
        EXPECT_FALSE(controller->lastDownloadStored());
        EXPECT_EQ(frame.statusTexts.last(), "") << "the message told the end; no progress text stays";
    }
}

// A name typed without an extension: the project file gains ".prj" and the
// other files take the name, all in the chosen folder (whose own name holds
// a dot), and the project opens as it was uploaded.
TEST_F(TransferTest, DownloadSavedUnderANameWithoutExtension)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    const QString folder = dir.filePath("down.load");
    QDir().mkpath(folder);
    Simulator receiver({"--image", *image});
    prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"});
    prompter.choose("Save downloaded RVF data to Project", folder + "/dl");
    ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
    ASSERT_TRUE(controller->lastDownloadStored());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"dl.kel", "dl.mdf", "dl.prj", "dl.rdf"}));
    EXPECT_EQ(fileBytes(folder + "/dl.prj"), "[MDF File]\r\nFilename=dl.mdf\r\n[DATA File]\r\nFilename=dl.rdf\r\n");

    test::ScriptedPrompter prompter2;
    test::ScriptedEditor editor2;
    test::MemoryClipboard clipboard2;
    test::CommandRecorder frame2;
    WarningLog log2;
    Project downloaded(prompter2, editor2, clipboard2, frame2, log2);
    ASSERT_EQ(downloaded.openProject(folder + "/dl.prj"), OpenResult::Opened);
    EXPECT_TRUE(log2.empty()) << log2.text();
    EXPECT_EQ(downloaded.messages().size(), project.messages().size());
}

TEST_F(TransferTest, DownloadChangesTheRateAndBack)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    struct Case {
        QString receiverRate, chosenRate;
        QStringList changes;
    };
    const std::vector<Case> cases = {
        {"4800", "4800", {"$PKELS,BAUD,9600", "$PKELS,BAUD,4800"}},
        {"19200", "115200", {"$PKELS,BAUD,115200", "$PKELS,BAUD,19200"}},
    };
    for (const Case &c : cases) {
        const QString logPath = dir.filePath("sim-" + c.receiverRate + ".log");
        Simulator receiver({"--image", *image, "--baud", c.receiverRate, "--log", logPath});
        prompter.answerPort(Prompter::PortChoice{receiver.pty(), c.chosenRate});
        prompter.choose("Save downloaded RVF data to Project", dir.filePath("rate" + c.receiverRate + ".prj"));
        ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
        EXPECT_TRUE(controller->lastDownloadStored()) << c.receiverRate.toStdString();
        QStringList changes;
        for (const QByteArray &line : fileBytes(logPath).split('\n'))
            if (line.startsWith("< $PKELS,BAUD,"))
                changes.append(QString::fromLatin1(line.mid(2, line.indexOf('*') - 2)));
        EXPECT_EQ(changes, c.changes) << c.receiverRate.toStdString();
    }
}

TEST_F(TransferTest, DownloadStoppedOrNotSaved)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    {
        // Cancel at the save dialog: nothing written, no message.
        Simulator receiver({"--image", *image});
        prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"});
        prompter.choose("Save downloaded RVF data to Project", std::nullopt);
        ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
        EXPECT_EQ(frame.statusTexts.last(), "");
    }
    {
        // A project that cannot be written: none of its files is.
        Simulator receiver({"--image", *image});
        prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"});
        prompter.choose("Save downloaded RVF data to Project", dir.filePath("no/such/dir/p.prj"))
            .answer("File writing error.");
        ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
        EXPECT_FALSE(QDir(dir.filePath("no")).exists());
    }
    {
        // Stopped by the user: no message, commands back.
        Simulator receiver({"--image", *image, "--pace", "--baud", "9600"});
        prompter.answerPort(Prompter::PortChoice{receiver.pty(), "9600"});
        prompter.answer("Terminate RVF data downloading process?", Button::Ok);
        int done = 0, total = 0;
        auto progress = QObject::connect(controller.get(), &TransferController::blockProgress, controller.get(),
                                         [&](int d, int t) { done = d, total = t; });
        controller->downloadCommand();
        // Blocks have come in, and most are still to come: the stop is mid-transfer.
        ASSERT_TRUE(waitFor([&] { return done > 0; }));
        EXPECT_LT(done * 2, total);
        EXPECT_TRUE(controller->downloading());
        bool stopped = false;
        ASSERT_TRUE(runUntil(&TransferController::connectionStopped, [&] { stopped = controller->stopConnection(); }));
        EXPECT_TRUE(stopped);
        QObject::disconnect(progress);
        EXPECT_FALSE(controller->downloading());
        EXPECT_FALSE(controller->lastDownloadStored());
        EXPECT_LT(done, total);
        EXPECT_EQ(frame.state(ID_DOWNLOAD), true);
        EXPECT_EQ(frame.state(ID_STOP_CONNECTION), false);
        EXPECT_EQ(frame.statusTexts.last(), "") << "no \"Downloading RVF data...\" after the stop";
    }
    {
        // No port chosen, or none to choose: nothing further either way.
        qputenv("RVF_SYSTEM_PORTS", "/dev/rvf-test-port");
        prompter.answerPort(std::nullopt);
        ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
        EXPECT_EQ(frame.state(ID_DOWNLOAD), true);
        EXPECT_EQ(prompter.offeredPorts, QStringList{"/dev/rvf-test-port"});
        qputenv("RVF_SYSTEM_PORTS", "");
        prompter.answer("Can not find available port.");
        ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
        EXPECT_EQ(frame.state(ID_DOWNLOAD), true);
    }
}

TEST_F(TransferTest, UploadResultsFromTheirCauses)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    struct Case {
        QStringList options;
        int result;
    };
    const std::vector<Case> cases = {
        {{"--silent"}, 1},
        {{"--no-detect"}, 2},
        {{"--upload-damage-block", "-1"}, 10},
        {{"--upload-drop-block", "3"}, 9},
        {{"--upload-nak-block", "0"}, 11},
        {{"--memory", "100"}, 750},
        {{"--upload-result", "12"}, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        Simulator receiver(c.options);
        prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"});
        prompter.answer(TransferController::uploadResultText(c.result));
        int result = -1;
        QEventLoop loop;
        auto connection = QObject::connect(controller.get(), &TransferController::uploadFinished, &loop, [&](int code) {
            result = code;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        ASSERT_TRUE(controller->startUpload(*image));
        loop.exec();
        QObject::disconnect(connection);
        EXPECT_EQ(result, c.result);
        prompter.expectDone();
        EXPECT_EQ(frame.state(ID_UPLOAD), true);
        // The result stays in the status bar until the user's next command.
        EXPECT_EQ(frame.statusTexts.last(), TransferController::uploadResultText(c.result));
        controller->dismissResult();
        EXPECT_EQ(frame.statusTexts.last(), "");
    }
}

TEST_F(TransferTest, UploadPreparationFailures)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    Simulator receiver({});
    const Prompter::PortChoice simulated{receiver.pty(), "115200"};

    QFile::remove(programDir + "/Fld_usd.bin");
    prompter.answerPort(simulated).answer("Image file error");
    EXPECT_FALSE(controller->startUpload(*image));
    QFile::copy(QStringLiteral(RVF_PROGRAM_DIR) + "/Fld_usd.bin", programDir + "/Fld_usd.bin");

    prompter.answerPort(simulated).answer("Preparing image error");
    EXPECT_FALSE(controller->startUpload(dir.filePath("missing.img")));

    prompter.answerPort(Prompter::PortChoice{"/dev/null-port-that-is-not", "115200"});
    qputenv("RVF_EXTRA_PORTS", "/dev/null-port-that-is-not");
    prompter.answer("Loading error");
    EXPECT_FALSE(controller->startUpload(*image));

    // No port at all, and one port that the user declines: both on every
    // machine, whatever serial ports it has.
    qunsetenv("RVF_EXTRA_PORTS");
    prompter.answer("Can not find available port.");
    EXPECT_FALSE(controller->startUpload(*image));
    qputenv("RVF_SYSTEM_PORTS", "/dev/rvf-test-port");
    prompter.answerPort(std::nullopt);
    EXPECT_FALSE(controller->startUpload(*image));
    EXPECT_EQ(prompter.offeredPorts, QStringList{"/dev/rvf-test-port"});
    qputenv("RVF_SYSTEM_PORTS", "");
}

// Two uploads from one folder (two rvfutil runs, or rvfutil beside the
// window): the working copy tmp.bin is made only while no other upload is
// making it, so neither sends a container the other is still writing.
TEST_F(TransferTest, AnUploadWaitsWhileAnotherMakesItsWorkingCopy)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    const QString stored = dir.filePath("stored.img");
    Simulator receiver({"--store", stored});

    const QString workingCopy = programDir + "/tmp.bin";
    const QByteArray othersCopy("another upload's container, half written");
    {
        QFile file(workingCopy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(othersCopy);
    }
    QLockFile other(programDir + "/tmp.bin.lock");
    ASSERT_TRUE(other.tryLock(0));
    QByteArray seenAtRelease;
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        seenAtRelease = fileBytes(workingCopy);
        other.unlock();
    });

    prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"}).answer("Loading successfully complete.");
    int result = -1;
    QObject context;
    QObject::connect(controller.get(), &TransferController::uploadFinished, &context, [&](int code) { result = code; });
    bool started = false;
    const bool finished =
        runUntil(&TransferController::uploadFinished, [&] { started = controller->startUpload(*image); });
    holder.join();
    EXPECT_EQ(seenAtRelease, othersCopy) << "the other upload's copy was touched while it held the lock";
    ASSERT_TRUE(started);
    ASSERT_TRUE(finished);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fileBytes(stored), fileBytes(*image));
    EXPECT_FALSE(QFile::exists(programDir + "/tmp.bin.lock"));

    // A lock that is never let go: the upload gives up with the copy's own
    // text instead of waiting for ever, and leaves the other's copy alone.
    ASSERT_TRUE(other.tryLock(0));
    const QByteArray ownCopy = fileBytes(workingCopy);
    prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"}).answer("Image file error");
    EXPECT_FALSE(controller->startUpload(*image));
    EXPECT_EQ(fileBytes(workingCopy), ownCopy);
    prompter.expectDone();
}

TEST_F(TransferTest, StopAnUpload)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    Simulator receiver({"--pace", "--baud", "9600"});
    prompter.answerPort(Prompter::PortChoice{receiver.pty(), "9600"});
    ASSERT_TRUE(controller->startUpload(*image));
    // Wait for the first progress of the transfer itself, then stop it.
    const auto loading = [this] {
        for (const QString &text : frame.statusTexts)
            if (text.startsWith("Loading: ") && text != "Loading: 0%")
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(loading));
    prompter.answer("Terminate RVF data uploading  process?", Button::Ok).answer("Operation canceled by user.");
    // The user reads the result for longer than Stop waits for the upload's
    // end: the command (and so a closing program) goes on only once the box
    // is closed, rather than taking it away from under the user.
    bool reading = false;
    bool stoppedWhileShown = false;
    QObject context;
    QObject::connect(controller.get(), &TransferController::connectionStopped, &context,
                     [&] { stoppedWhileShown = stoppedWhileShown || reading; });
    prompter.whileShown = [&](const QString &text) {
        if (text != "Operation canceled by user.")
            return;
        reading = true;
        QEventLoop box;
        QTimer::singleShot(4000, &box, &QEventLoop::quit);
        box.exec();
        reading = false;
    };
    bool stopped = false;
    ASSERT_TRUE(runUntil(&TransferController::connectionStopped, [&] { stopped = controller->stopConnection(); }));
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(stoppedWhileShown) << "Stop ended while the result was still shown";
    EXPECT_FALSE(controller->uploading());
    EXPECT_EQ(frame.statusTexts.last(), "Operation canceled by user.");
    EXPECT_FALSE(frame.statusTexts.contains("Loading: 100%"));
}

// A slow line takes its time for every byte, both ways: a ping and its pong
// are 32 bytes, 267 ms at 1200 baud, more than the 250 ms a receiver has to
// answer. Every wait of the link counts the bytes still to cross on top of its
// own allowance, so a receiver is found, written and read back at every rate,
// with the time-outs as the program has them (not stretched for the tests).
TEST_F(TransferTest, EveryRateConnectsUploadsAndDownloads)
{
    const QByteArray scale = qgetenv("RVF_LINK_TIMEOUT_SCALE");
    qputenv("RVF_LINK_TIMEOUT_SCALE", "1");
    const auto restoreScale = qScopeGuard([&] { qputenv("RVF_LINK_TIMEOUT_SCALE", scale); });
    // A project of one message over two data items: its image crosses even
    // 1200 baud in a few seconds (the demo's would take minutes).
    const QString target = dir.filePath("small");
    QDir().mkpath(target);
    const std::pair<const char *, QByteArray> files[] = {
        {"small.prj", "[MDF File]\r\nFilename=small.mdf\r\n[DATA File]\r\nFilename=small.rdf\r\n"},
        {"small.rdf", "Data:\r\nLatitude\r\nIdentifier:\r\nLAT\r\nType:\r\nT_LAT\r\n\r\n"
                      "Data:\r\nLatitude hemisphere\r\nIdentifier:\r\nLATHEM\r\nType:\r\nT_LATHEM\r\n\r\n"},
        {"small.kel", "GGA\r\n"},
        {"small.mdf", "Command:\r\nPOS\r\n\r\nType:\r\noutput,ascii,kelvorn\r\n\r\nSetting parameters:\r\n"
                      "LAT(AC_LAT),LATHEM(AC_LATHEM)\r\n\f\r\n"},
    };
    for (const auto &[name, bytes] : files) {
        QFile file(target + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ASSERT_EQ(project.openProject(target + "/small.prj"), OpenResult::Opened);
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    ASSERT_LT(fileBytes(*image).size(), 400);

    for (const QString rate : {"1200", "4800", "115200"}) {
        SCOPED_TRACE(rate.toStdString());
        const QString stored = dir.filePath("stored-" + rate + ".img");
        Simulator receiver({"--pace", "--baud", rate, "--store", stored});
        prompter.answerPort(Prompter::PortChoice{receiver.pty(), rate}).answer("Loading successfully complete.");
        int result = -1;
        QObject context;
        QObject::connect(controller.get(), &TransferController::uploadFinished, &context, [&](int code) { result = code; });
        ASSERT_TRUE(runUntil(&TransferController::uploadFinished, [&] { controller->startUpload(*image); }));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(fileBytes(stored), fileBytes(*image));

        const QString back = dir.filePath("back-" + rate + ".prj");
        prompter.answerPort(Prompter::PortChoice{receiver.pty(), rate}).choose("Save downloaded RVF data to Project", back);
        ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
        prompter.expectDone();
        ASSERT_TRUE(controller->lastDownloadStored());
        EXPECT_EQ(fileBytes(dir.filePath("back-" + rate + ".mdf")), fileBytes(target + "/small.mdf"));
        EXPECT_TRUE(frame.statusTexts.contains("Receiver is detected on " + receiver.pty() + " on " +
                                               (rate.toInt() < 9600 ? QString("9600") : rate) + " baudrate."));
    }
}

// The paced line carries both directions at its rate, as a serial line does:
// a ping has to cross it before the answer can start, so the whole exchange
// takes at least the line time of both (10 bits a byte). A line that handed
// the ping over at once would answer in half that time.
TEST(SimulatedLine, PacedBothWays)
{
    Simulator receiver({"--pace", "--baud", "1200"});
    const int fd = ::open(receiver.pty().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B1200);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);

    const std::string ping = "$PKELQ,PING*7F\r\n";
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_EQ(::write(fd, ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
    std::string answer;
    while (answer.find('\n') == std::string::npos && elapsed.elapsed() < 10000) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 100) > 0) {
            char buffer[64];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    const qint64 took = elapsed.nsecsElapsed();
    ::close(fd);
    EXPECT_EQ(answer, "$RIVAZ,PONG*6C\r\n");
    EXPECT_GE(took, static_cast<qint64>(ping.size() + answer.size()) * 10 * 1'000'000'000 / 1200);
}

namespace {

// A port the user may not open, as a device owned by a group the user is
// not in would answer.
class DeniedLink : public ByteLink {
public:
    PortOpenResult open(const QString &) override { return PortOpenResult::PermissionDenied; }
    void close() override {}
    bool isOpen() const override { return false; }
    bool setBaudRate(int) override { return false; }
    bool write(const char *, int) override { return false; }
    int read(char *, int, int) override { return -1; }
    void discardInput() override {}
};

// A line whose reads hang far longer than asked, as a driver that has lost
// its device may; the worker cannot notice a stop meanwhile.
class HangingLink : public test::StandInLink {
public:
    static inline std::atomic<bool> reading{false};
    bool write(const char *, int) override { return true; }
    int read(char *, int, int) override
    {
        reading = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(4500));
        return 0;
    }
};

} // namespace

// Stop gives up on a worker after 3 seconds, but Download and Upload come
// back only when it has really ended: a second worker could not have the port.
TEST_F(TransferTest, AWorkerThatOutlastsStopKeepsTheTransfersDisabledUntilItEnds)
{
    openDemo();
    const QString port = QStringLiteral("/dev/rvf-test-port");
    qputenv("RVF_SYSTEM_PORTS", port.toLocal8Bit());
    controller->setLinkFactory([] { return std::make_unique<HangingLink>(); });
    HangingLink::reading = false;
    prompter.answerPort(Prompter::PortChoice{port, "115200"});
    controller->downloadCommand();
    ASSERT_TRUE(waitFor([] { return HangingLink::reading.load(); }));

    prompter.answer("Terminate RVF data downloading process?", Button::Ok);
    ASSERT_TRUE(runUntil(&TransferController::connectionStopped, [this] { controller->stopConnection(); }));
    EXPECT_TRUE(controller->downloading());
    EXPECT_EQ(frame.state(ID_DOWNLOAD), false);
    EXPECT_EQ(frame.state(ID_UPLOAD), false);
    EXPECT_EQ(frame.state(ID_STOP_CONNECTION), false);
    EXPECT_FALSE(frame.animating);

    ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [] {}));
    EXPECT_EQ(frame.state(ID_DOWNLOAD), true);
    EXPECT_EQ(frame.state(ID_UPLOAD), true);
    qputenv("RVF_SYSTEM_PORTS", "");
}

// Beside the usual text, the user learns that the port is refused to them
// and how that is mended, without any device of the machine.
TEST_F(TransferTest, APortWithoutPermissionSaysSoAndNamesTheRemedy)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    const QString port = QStringLiteral("/dev/rvf-test-port");
    qputenv("RVF_SYSTEM_PORTS", port.toLocal8Bit());
    controller->setLinkFactory([] { return std::make_unique<DeniedLink>(); });
    const QString remedy = transferTexts::portPermission(port, QString());
    EXPECT_TRUE(remedy.contains("dialout") && remedy.contains("log in again")) << remedy.toStdString();

    prompter.answerPort(Prompter::PortChoice{port, "115200"}).answer("Loading error\n\n" + remedy);
    EXPECT_FALSE(controller->startUpload(*image));
    EXPECT_EQ(frame.state(ID_STOP_CONNECTION), std::nullopt) << "a failed start leaves the commands as they were";

    prompter.answerPort(Prompter::PortChoice{port, "115200"})
        .answer("Receiver Connection Error.\n\n" + remedy)
        .answer("Cannot receive RVF data.");
    ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
    EXPECT_EQ(frame.state(ID_DOWNLOAD), true);
    qputenv("RVF_SYSTEM_PORTS", "");

    // The group that owns the device is named when it is known; root is
    // never suggested.
    EXPECT_TRUE(transferTexts::portPermission(port, "uucp").contains("usermod -aG uucp"));
    EXPECT_TRUE(transferTexts::portPermission(port, "root").contains("usermod -aG dialout"));
}

namespace {

// "$" body "*" checksum CR LF, as a program sends a sentence.
std::string sentenceOf(const std::string &body)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[6];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// A program at the other end of the simulator's line, at the line's speed:
// it sends sentences and hears the receiver's, cut as decode cuts them.
class LineUser {
public:
    explicit LineUser(const QString &pty) : fd_(::open(pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        EXPECT_GE(fd_, 0);
        termios tio{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~LineUser()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LineUser(const LineUser &) = delete;
    LineUser &operator=(const LineUser &) = delete;

    void send(const std::string &body)
    {
        const std::string bytes = sentenceOf(body);
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    struct Heard {
        std::string title; // a message of the demo, or empty
        std::string bytes;
    };
    // The next unit the line carries; nullopt when nothing whole comes within 10 s.
    std::optional<Heard> next()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        ScannedUnit unit;
        while (!scanner_.next(unit)) {
            if (elapsed.elapsed() > 10000)
                return std::nullopt;
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(fd_, buffer, sizeof buffer);
                if (got > 0)
                    scanner_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
            }
        }
        return Heard{unit.layout ? unit.layout->title : std::string(), std::string(unit.bytes)};
    }

    const SentenceCatalog &catalog() const { return catalog_; }

private:
    int fd_;
    SentenceCatalog catalog_{test::DemoDefinitions().layouts()};
    SentenceScanner scanner_{catalog_};
};

} // namespace

// The stored messages answer for themselves: a query gets one sentence of
// its message (the maker's query with the title, or the message's own), a
// set command of an input message its ack, or its nak when it does not read
// as the message; what was set is what a query then gives back.
TEST_F(TransferTest, TheReceiverAnswersQueriesAndSetCommands)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    Simulator receiver({"--image", *image, "--rate", "0"}); // answers only
    LineUser line(receiver.pty());

    const std::string cfg = "CFG,2,10,,15,ON,OFF,Y,N,B,9600,FFFFFFFF";
    const std::string ackCfg = sentenceOf("RIVAZ,ACK,CFG"), nakCfg = sentenceOf("RIVAZ,NAK,CFG");
    struct Exchange {
        std::string send;
        std::string title; // the message of the one sentence that answers
        std::string exact; // or the answer itself; both empty: no answer
    };
    const std::vector<Exchange> exchanges = {
        {"PKELQ,FIX", "FIX", ""},
        {"PUSRQ,US1", "GPUSR,US1", ""},       // the message's own query command
        {"PKELQ,GPUSR,US1", "GPUSR,US1", ""}, // the maker's, with the stored title
        {"PKELQ,US1", "GPUSR,US1", ""},       // or the short one
        {"PAUXQ,R07", "PAUX,R07", ""},
        {"PKELQ,BSV", "BSV", ""},             // a binary message
        {"PKELQ,XYZ", "", ""},                // no such message: no answer
        {cfg, "", ackCfg},                    // an input message's own sentence sets it
        {"PKELQ,CFG", "", sentenceOf(cfg)},
        {"CFG,2,10,,xx,ON,OFF,Y,N,B,9600,FFFFFFFF", "", nakCfg},  // not a number
        {"CFG,3,10,,15,ON,OFF,Y,N,B,9600,FFFFFFFF", "", nakCfg},  // not the stored constant
        {"CFG,2,10,,,ON,OFF,Y,N,B,9600,FFFFFFFF", "", nakCfg},    // a required setting empty
        {"CFG,2,10,,15", "", nakCfg},                             // too few fields
        {"PKELQ,CFG", "", sentenceOf(cfg)},                       // refused: nothing changed
        {"PKELS,RVF,SIT,0002,1.500,", "", sentenceOf("RIVAZ,ACK,SIT")}, // the maker's set command
        {"PKELQ,SIT", "", sentenceOf("SIT,0002,01.500,7")},      // the empty optional kept its value
    };
    for (const Exchange &e : exchanges) {
        SCOPED_TRACE(e.send);
        line.send(e.send);
        if (e.title.empty() && e.exact.empty())
            continue; // the next exchange's answer comes first
        const auto heard = line.next();
        ASSERT_TRUE(heard.has_value());
        if (!e.exact.empty()) {
            EXPECT_EQ(heard->bytes, e.exact);
            continue;
        }
        EXPECT_EQ(heard->title, e.title) << heard->bytes;
        ReadSentence read;
        const SentenceLayout *layout = readSentence(line.catalog(), heard->bytes, read);
        ASSERT_NE(layout, nullptr);
        EXPECT_FALSE(read.error.has_value()) << read.error->text();
        EXPECT_EQ(read.checksum, ChecksumState::Ok);
    }
}

// The receiver's own output crosses a paced line at the line's speed too: a
// round of the demo's messages (about 1,100 bytes) takes over a second at
// 9600 baud, where an unpaced line would hand it over at once.
TEST_F(TransferTest, TheReceiversOwnOutputIsPaced)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    Simulator receiver({"--image", *image, "--pace", "--baud", "9600"});
    const int fd = ::open(receiver.pty().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    QByteArray heard;
    qint64 firstAt = -1, lastAt = -1, firstChunk = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 3500) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            continue;
        if (firstAt < 0)
            firstAt = elapsed.nsecsElapsed(), firstChunk = got;
        lastAt = elapsed.nsecsElapsed();
        heard.append(buffer, got);
    }
    ::close(fd);
    ASSERT_GT(heard.size(), 1000) << heard.toStdString();
    EXPECT_GE(lastAt - firstAt, (heard.size() - firstChunk) * 10 * 1'000'000'000LL / 9600);
}

// A receiver that talks on its own does not disturb a program that connects
// to it: a download and an upload both work while it sends 50 rounds a
// second, its output paused while they talk and resumed after.
TEST_F(TransferTest, TransfersWhileTheReceiverTalks)
{
    const QString target = openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    const QString stored = dir.filePath("stored.img");
    ASSERT_TRUE(QFile::copy(*image, stored));
    Simulator receiver({"--image", *image, "--store", stored, "--rate", "50"});

    const QString downloaded = dir.filePath("back/proj.prj");
    QDir().mkpath(dir.filePath("back"));
    prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"})
        .choose("Save downloaded RVF data to Project", downloaded);
    ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
    EXPECT_TRUE(controller->lastDownloadStored());
    EXPECT_EQ(fileBytes(dir.filePath("back/proj.mdf")), fileBytes(target + "/demo.mdf"));

    QFile::remove(stored);
    prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"}).answer("Loading successfully complete.");
    ASSERT_TRUE(runUntil(&TransferController::uploadFinished, [&] { controller->startUpload(*image); }));
    EXPECT_EQ(fileBytes(stored), fileBytes(*image));
    prompter.expectDone();

    // And it talks again.
    LineUser line(receiver.pty());
    const auto heard = line.next();
    ASSERT_TRUE(heard.has_value());
    EXPECT_FALSE(heard->title.empty()) << heard->bytes;
}

namespace {

std::vector<std::string> linesNotSame(const ImageComparison &comparison)
{
    std::vector<std::string> lines;
    for (const MessageComparison &message : comparison.messages)
        if (message.state != MessageComparison::State::Same)
            lines.push_back(comparisonLine(message));
    return lines;
}

// The text beside a transfer's message about the line to `port`.
QString problem(PortOpenResult fault, const QString &port)
{
    return "\n\n" + transferTexts::linkProblem(fault, port, QString(), QString());
}

} // namespace

// Behind a network adapter the transfers are those of a serial port. The
// speed is the adapter's: chosen below 9600 it is kept (the receiver is never
// switched to a rate the adapter would not follow). Verify right after the
// upload finds every message the same; one message changed in the project is
// the one message that differs, with what differs.
TEST_F(TransferTest, UploadDownloadAndVerifyOverTheNetwork)
{
    const QString target = openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    const QString stored = dir.filePath("stored.img");
    const QString logPath = dir.filePath("sim.log");
    Simulator receiver({"--store", stored, "--baud", "4800", "--log", logPath}, Simulator::Line::Network);
    prompter.networkPorts = true;
    const Prompter::PortChoice choice{receiver.port(), "4800"};

    prompter.answerPort(choice).answer("Loading successfully complete.");
    ASSERT_TRUE(runUntil(&TransferController::uploadFinished, [&] { controller->startUpload(*image); }));
    EXPECT_EQ(fileBytes(stored), fileBytes(*image));

    const QString downloaded = dir.filePath("back/proj.prj");
    QDir().mkpath(dir.filePath("back"));
    prompter.answerPort(choice).choose("Save downloaded RVF data to Project", downloaded);
    ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
    ASSERT_TRUE(controller->lastDownloadStored());
    for (const char *name : {"demo.mdf", "demo.rdf", "demo.kel"})
        EXPECT_EQ(fileBytes(dir.filePath("back/proj" + QString(name).mid(4))), fileBytes(target + "/" + name)) << name;
    EXPECT_TRUE(frame.statusTexts.contains("Receiver is detected on " + receiver.port() + " on 4800 baudrate."));

    VerifySession verify(project, *controller);
    prompter.answerPort(choice);
    ASSERT_TRUE(runUntil(&TransferController::storedImageRead, [&] { ASSERT_TRUE(verify.start()); }));
    ASSERT_TRUE(verify.result().has_value());
    EXPECT_TRUE(verify.result()->same());
    EXPECT_EQ(verify.result()->messages.size(), project.messages().size());

    project.findMessage("TIM")->def.item(7).digitsAfter = 2; // TOW(06.3AC_REAL) becomes 06.2
    prompter.answerPort(choice);
    ASSERT_TRUE(runUntil(&TransferController::storedImageRead, [&] { ASSERT_TRUE(verify.start()); }));
    ASSERT_TRUE(verify.result().has_value());
    EXPECT_EQ(linesNotSame(*verify.result()),
              std::vector<std::string>{"TIM: differs: element 8 TOW: width 10 -> 9, decimals 3 -> 2"});

    EXPECT_FALSE(fileBytes(logPath).contains("$PKELS,BAUD")) << "the receiver's rate was changed behind the adapter";
}

// Each way a network address fails is named beside the transfer's message.
TEST_F(TransferTest, ANetworkAddressThatFailsIsNamed)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    prompter.networkPorts = true;
    // A port nothing listens on: one the system gave out and took back.
    QString refused;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        refused = "tcp://127.0.0.1:" + QString::number(server.serverPort());
    }
    // A host name no resolver asks anyone about (it has an empty label).
    const QString unknown = "tcp://no..such.host:4001";
    const QString noPort = "tcp://127.0.0.1";
    struct Case {
        QString port;
        QString problem;
    };
    const std::vector<Case> cases = {
        {refused, problem(PortOpenResult::ConnectionRefused, refused)},
        {unknown, problem(PortOpenResult::HostNotFound, unknown)},
        {noPort, problem(PortOpenResult::BadAddress, noPort)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        EXPECT_TRUE(c.problem.contains(c.port));
        prompter.answerPort(Prompter::PortChoice{c.port, "115200"}).answer("Loading error" + c.problem);
        EXPECT_FALSE(controller->startUpload(*image));
        prompter.answerPort(Prompter::PortChoice{c.port, "115200"})
            .answer("Receiver Connection Error." + c.problem)
            .answer("Cannot receive RVF data.");
        ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
        prompter.expectDone();
    }

    // The adapter is there, the receiver behind it says nothing.
    Simulator silent({"--silent"}, Simulator::Line::Network);
    const QString behind = "\n\n" + transferTexts::noReceiverBehind(silent.port());
    prompter.answerPort(Prompter::PortChoice{silent.port(), "115200"}).answer("Error. No receiver." + behind);
    ASSERT_TRUE(runUntil(&TransferController::uploadFinished, [&] { controller->startUpload(*image); }));
    prompter.answerPort(Prompter::PortChoice{silent.port(), "115200"})
        .answer("Receiver Connection Error." + behind)
        .answer("Cannot receive RVF data.");
    ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [this] { controller->downloadCommand(); }));
}

// A receiver (or its adapter) that goes away in the middle of a transfer:
// the message says the connection broke off, and nothing is written, neither
// the download's files nor the receiver's store.
TEST_F(TransferTest, AConnectionLostMidTransferIsNamedAndNothingIsWritten)
{
    openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    prompter.networkPorts = true;
    int done = 0;
    QObject context;
    QObject::connect(controller.get(), &TransferController::blockProgress, &context, [&](int d, int) { done = d; });
    const QStringList slowLine{"--pace", "--baud", "9600"};

    {
        Simulator receiver(QStringList{"--image", *image} + slowLine, Simulator::Line::Network);
        prompter.answerPort(Prompter::PortChoice{receiver.port(), "9600"})
            .answer("Cannot receive RVF data." + problem(PortOpenResult::ConnectionLost, receiver.port()));
        done = 0;
        controller->downloadCommand();
        ASSERT_TRUE(waitFor([&] { return done > 0; }));
        receiver.kill();
        ASSERT_TRUE(runUntil(&TransferController::downloadFinished, [] {}));
        EXPECT_FALSE(controller->lastDownloadStored()); // the save chooser never came
    }
    {
        const QString stored = dir.filePath("stored.img");
        Simulator receiver(QStringList{"--store", stored} + slowLine, Simulator::Line::Network);
        prompter.answerPort(Prompter::PortChoice{receiver.port(), "9600"})
            .answer("Port error. " + problem(PortOpenResult::ConnectionLost, receiver.port()));
        done = 0;
        ASSERT_TRUE(controller->startUpload(*image));
        ASSERT_TRUE(waitFor([&] { return done > 0; }));
        receiver.kill();
        ASSERT_TRUE(runUntil(&TransferController::uploadFinished, [] {}));
        EXPECT_FALSE(QFile::exists(stored));
    }
}

// Verify reads as Download does and writes nothing; a receiver that stores
// no image runs none of the project's messages; Stop and the failures are
// the download's.
TEST_F(TransferTest, VerifyReadsWithoutWritingAndStopsAsDownloadDoes)
{
    const QString target = openDemo();
    const auto image = buildImage(project, prompter);
    ASSERT_TRUE(image.has_value());
    VerifySession verify(project, *controller);
    const auto files = [&] { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) +
                                    QDir(target).entryList(QDir::Files); };
    const QStringList before = files();
    {
        Simulator receiver({});
        prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"});
        ASSERT_TRUE(runUntil(&TransferController::storedImageRead, [&] { ASSERT_TRUE(verify.start()); }));
        ASSERT_TRUE(verify.result().has_value());
        EXPECT_EQ(linesNotSame(*verify.result()).size(), project.messages().size());
        EXPECT_EQ(comparisonLine(verify.result()->messages.front()), "FIX: only in the project");
        EXPECT_EQ(files(), before);
    }
    {
        Simulator receiver({"--silent"});
        prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"})
            .answer("Receiver Connection Error.")
            .answer("Cannot receive RVF data.");
        ASSERT_TRUE(runUntil(&TransferController::storedImageRead, [&] { ASSERT_TRUE(verify.start()); }));
        EXPECT_FALSE(verify.result().has_value());
    }
    {
        Simulator receiver({"--image", *image, "--pace", "--baud", "9600"});
        prompter.answerPort(Prompter::PortChoice{receiver.pty(), "9600"});
        prompter.answer("Terminate RVF data downloading process?", Button::Ok);
        int done = 0;
        QObject context;
        QObject::connect(controller.get(), &TransferController::blockProgress, &context, [&](int d, int) { done = d; });
        ASSERT_TRUE(verify.start());
        EXPECT_FALSE(verify.start()) << "one at a time";
        ASSERT_TRUE(waitFor([&] { return done > 0; }));
        ASSERT_TRUE(runUntil(&TransferController::connectionStopped, [&] { controller->stopConnection(); }));
        ASSERT_TRUE(waitFor([&] { return !verify.running(); }));
        EXPECT_FALSE(verify.result().has_value());
        EXPECT_EQ(frame.state(ID_DOWNLOAD), true);
        EXPECT_EQ(frame.statusTexts.last(), "");
        EXPECT_EQ(files(), before);
    }
    // A project that could not be built has nothing to compare.
    project.findMessage("TIM")->def.item(7).name = "NOPE";
    prompter.answer("Some parameters have no data ID, see \"Warning window\" for detatils.");
    EXPECT_FALSE(verify.start());
}

// On a slow line a block is still crossing when the write returns (about
// 2.3 s for a full block at 1200 baud, longer than the wait for the answer
// even as the tests stretch it): the receiver's time to answer starts once
// the block has crossed. Otherwise each block is sent again while it is still
// on its way, the copies clog the line and the upload ends in a time-out.
TEST(SlowLine, AnUploadWaitsUntilEachBlockHasCrossed)
{
    QTemporaryDir dir;
    const QString container = dir.filePath("tmp.bin");
    const QString image = dir.filePath("user.img");
    const QString stored = dir.filePath("stored.img");
    for (const auto &[path, bytes] : {std::pair{container, QByteArray("RVFCONT1\0\0\0\0", 12)},
                                      std::pair{image, QByteArray(150, 'u')}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ASSERT_TRUE(addImageToContainer(container, image, ContainerEntry{"USERDEF", 7, 0xA00EC400u}));

    const QString log = dir.filePath("sentences.log");
    Simulator receiver({"--pace", "--baud", "1200", "--store", stored, "--log", log});
    Uploader uploader;
    int result = -1;
    QEventLoop loop;
    QObject::connect(&uploader, &Uploader::finished, &loop, [&](int code) {
        result = code;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    ASSERT_TRUE(uploader.start(receiver.pty(), 1200, container));
    loop.exec();
    EXPECT_EQ(result, UploadOk);
    QFile kept(stored);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(150, 'u'));
    // Each block went out once.
    QFile sentences(log);
    ASSERT_TRUE(sentences.open(QIODevice::ReadOnly));
    const QByteArray received = sentences.readAll();
    for (const char *block : {"PKELS,UPB,0,", "PKELS,UPB,1,"})
        EXPECT_EQ(received.count(block), 1) << block;
}
