// Downloading a 200 KB packed image from the simulated receiver on a line
// paced at 115200 baud in both directions, twice in each round: once by the
// transfer controller alone, once through the main window (offscreen) with
// its status and progress display. Baselines of the same run:
//
// - the wire floor: every byte that crossed the line in the block phase
//   (queries and replies) at 10 bits a byte, computed with the simulator's own
//   line arithmetic. Each query has to arrive before its reply can start, so
//   no run can take less; a ratio below 1 is a fault of the benchmark.
// - the headless download: the window's rounds against it show what the
//   window's display costs.
//
//   bench_download [--runs N] [DIR]   (needs rvf-receiver-sim beside it)
//
// Runs offscreen unless a platform is named in QT_QPA_PLATFORM; the user's
// settings are never touched.

#include "Commands.h"
#include "HeadlessLinks.h"
#include "ImageBuilder.h"
#include "InputGenerator.h"
#include "LineTime.h"
#include "MainWindow.h"
#include "Project.h"
#include "TransferController.h"
#include "WindowRun.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

using namespace rvf;

namespace {

class Unattended : public Prompter {
public:
    Button ask(const QString &text, ButtonSet) override
    {
        std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
        return Button::Cancel;
    }
    std::optional<QString> chooseFile(const FileChooser &) override { return savePath; }
    std::optional<QString> askNewTitle(const QString &, const QString &, const TitleValidator &) override
    {
        return std::nullopt;
    }
    std::optional<PortChoice> choosePort(const QStringList &, const QString &, const QStringList &,
                                         const QString &) override
    {
        return port;
    }
    QString savePath;
    std::optional<PortChoice> port;
};

// A data file whose descriptions compress poorly, so that a small catalogue
// gives the packed size wanted.
std::string noisyDataFile(int items)
{
    std::mt19937 random(11);
    std::string out;
    for (int i = 0; i < items; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "D%05d", i);
        out += "Data:\r\nItem " + std::to_string(i) + "\r\nIdentifier:\r\n" + id + "\r\nType:\r\nT_REAL\r\nDescription:\r\n";
        for (int j = 0; j < 48; ++j)
            out += "0123456789ABCDEF"[random() % 16];
        out += "\r\n\r\n";
    }
    return out;
}

// An image block reply on the line (docs/receiver-protocol.md): one per
// round trip of the block phase.
constexpr std::uint64_t kBlockReplyBytes = 278;

struct Run {
    bool stored = false;
    double blockPhase = 0; // seconds from the first image query to the last block
    double floor = 0;      // the line time of the bytes that crossed meanwhile
    double whole = 0;      // seconds from the command to its end, connecting and saving included
    TransferController::BlockPhase phase;
};

// Starts a download with `start` and serves events until `transfers` says it
// has ended (or five minutes pass).
Run download(TransferController &transfers, const std::function<void()> &start)
{
    QEventLoop loop;
    bool finished = false;
    const auto connection = QObject::connect(&transfers, &TransferController::downloadFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    QElapsedTimer whole;
    whole.start();
    start();
    if (!finished)
        loop.exec();
    QObject::disconnect(connection);

    Run run;
    run.whole = whole.nsecsElapsed() / 1e9;
    run.stored = finished && transfers.lastDownloadStored();
    run.phase = transfers.lastBlockPhase();
    run.blockPhase = run.phase.seconds;
    if (run.phase.baudRate > 0)
        run.floor = std::chrono::duration<double>(
                        rvf::lineTime(run.phase.bytesSent + run.phase.bytesReceived, run.phase.baudRate))
                        .count();
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const bench::WindowRun windowRun;
    QApplication app(argc, argv);

    namespace fs = std::filesystem;
    int rounds = 3;
    fs::path dir = fs::temp_directory_path() / "rvf-bench-download";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            dir = argv[i];
    }
    fs::create_directories(dir);
    const QString simulator = QCoreApplication::applicationDirPath() + "/rvf-receiver-sim";

    Unattended prompter;
    NoEditor editor;
    NoClipboard clipboard;
    NoFrame frame;
    WarningLog log;
    Project project(prompter, editor, clipboard, frame, log);

    // About 200 KB packed.
    const QString projectPath = QString::fromStdString((dir / "dl.prj").string());
    bench::writeFile((dir / "dl.rdf").string(), noisyDataFile(5450));
    bench::writeFile((dir / "dl.kel").string(), "GGA\r\n");
    bench::writeFile((dir / "dl.mdf").string(), bench::generateMessageFile(10, 20, 5450));
    bench::writeFile(projectPath.toStdString(), "[MDF File]\r\nFilename=dl.mdf\r\n[DATA File]\r\nFilename=dl.rdf\r\n");
    if (project.openProject(projectPath) != OpenResult::Opened) {
        std::fprintf(stderr, "bench_download: the generated project did not open\n");
        return 2;
    }
    const auto image = buildImage(project, prompter);
    if (!image)
        return 2;

    // Its own output switched off: the line carries the download alone, as
    // the floor counts it.
    QProcess receiver;
    receiver.start(simulator, {"--pty", "--pace", "--baud", "115200", "--image", *image, "--rate", "0"});
    if (!receiver.waitForStarted(5000) || !receiver.waitForReadyRead(5000)) {
        std::fprintf(stderr, "bench_download: %s did not start\n", simulator.toLocal8Bit().constData());
        return 2;
    }
    const QString pty = QString::fromLocal8Bit(receiver.readLine()).trimmed();
    qputenv("RVF_EXTRA_PORTS", pty.toLocal8Bit());
    prompter.port = Prompter::PortChoice{pty, QStringLiteral("115200")};

    TransferController headless(project, prompter, frame, nullptr, QCoreApplication::applicationDirPath());
    MainWindow window(&prompter, &clipboard);
    window.show();
    window.openAtStart(projectPath);
    QApplication::processEvents();

    std::printf("packed image: %lld bytes; the line paced at 115200 baud both ways; %d rounds\n",
                static_cast<long long>(QFileInfo(*image).size()), rounds);
    std::printf("round  through   block phase   wire floor   ratio    bytes out/in       whole download\n");
    std::fflush(stdout);

    std::vector<double> headlessPhase, windowPhase, headlessRatio, windowRatio, headlessWhole, windowWhole;
    std::vector<double> headlessAbove, windowAbove; // seconds above the floor per block
    bool ok = true;
    for (int round = 1; round <= rounds; ++round) {
        for (const bool throughWindow : {false, true}) {
            const fs::path back = dir / ("back-" + std::to_string(round) + (throughWindow ? "w" : "h") + ".prj");
            for (const char *ext : {".prj", ".mdf", ".rdf", ".kel"})
                fs::remove(fs::path(back).replace_extension(ext));
            prompter.savePath = QString::fromStdString(back.string());
            QAction *command = window.action(Command::Download);
            if (throughWindow && !command->isEnabled()) {
                std::fprintf(stderr, "bench_download: the window's Download command is disabled\n");
                return 1;
            }
            const Run run = throughWindow ? download(window.transfers(), [command] { command->trigger(); })
                                          : download(headless, [&headless] { headless.downloadCommand(); });
            const double ratio = run.floor > 0 ? run.blockPhase / run.floor : 0;
            std::printf("%5d  %-8s  %9.3f s   %8.3f s   %6.4fx  %7llu/%-9llu  %8.2f s%s\n", round,
                        throughWindow ? "window" : "headless", run.blockPhase, run.floor, ratio,
                        static_cast<unsigned long long>(run.phase.bytesSent),
                        static_cast<unsigned long long>(run.phase.bytesReceived), run.whole,
                        run.stored ? "" : "   NOT downloaded");
            std::fflush(stdout);
            if (!run.stored || ratio < 1.0)
                ok = false;
            (throughWindow ? windowPhase : headlessPhase).push_back(run.blockPhase);
            (throughWindow ? windowRatio : headlessRatio).push_back(ratio);
            (throughWindow ? windowWhole : headlessWhole).push_back(run.whole);
            const std::uint64_t blocks = std::max<std::uint64_t>(1, run.phase.bytesReceived / kBlockReplyBytes);
            (throughWindow ? windowAbove : headlessAbove).push_back((run.blockPhase - run.floor) / blocks);
        }
    }
    receiver.terminate();
    receiver.waitForFinished(5000);

    std::printf("median block phase/wire floor   headless %6.4fx   window %6.4fx   (target: within 1.05x, never below 1)\n",
                median(headlessRatio), median(windowRatio));
    std::printf("median time above the floor per block (round trip)   headless %.3f ms   window %.3f ms\n",
                median(headlessAbove) * 1000, median(windowAbove) * 1000);
    std::printf("window/headless                 block phase %6.4fx   whole download %6.4fx   (target: ~1.00)\n",
                median(windowPhase) / median(headlessPhase), median(windowWhole) / median(headlessWhole));
    if (!ok)
        std::fprintf(stderr, "bench_download: a download failed or came out below the wire floor\n");
    return ok ? 0 : 1;
}
