// Downloading a 200 KB packed image from the simulated receiver, pacing its
// output at 115200 baud, against the wire floor of the same run: the bytes
// that crossed the line in the block phase (queries and replies) times 10
// bits, over the rate.
//
//   bench_download [DIR]     (needs rvf-receiver-sim beside it)

#include "ImageBuilder.h"
#include "InputGenerator.h"
#include "HeadlessLinks.h"
#include "Project.h"
#include "TransferController.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <random>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    namespace fs = std::filesystem;
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "rvf-bench-download";
    fs::create_directories(dir);
    const QString simulator = QCoreApplication::applicationDirPath() + "/rvf-receiver-sim";

    Unattended prompter;
    NoEditor editor;
    NoClipboard clipboard;
    NoFrame frame;
    WarningLog log;
    Project project(prompter, editor, clipboard, frame, log);

    // About 200 KB packed.
    bench::writeFile((dir / "dl.rdf").string(), noisyDataFile(5450));
    bench::writeFile((dir / "dl.kel").string(), "GGA\r\n");
    bench::writeFile((dir / "dl.mdf").string(), bench::generateMessageFile(10, 20, 5450));
    bench::writeFile((dir / "dl.prj").string(), "[MDF File]\r\nFilename=dl.mdf\r\n[DATA File]\r\nFilename=dl.rdf\r\n");
    if (project.openProject(QString::fromStdString((dir / "dl.prj").string())) != OpenResult::Opened) {
        std::fprintf(stderr, "bench_download: the generated project did not open\n");
        return 2;
    }
    const auto image = buildImage(project, prompter);
    if (!image)
        return 2;

    QProcess receiver;
    receiver.start(simulator, {"--pty", "--pace", "--baud", "115200", "--image", *image});
    if (!receiver.waitForStarted(5000) || !receiver.waitForReadyRead(5000)) {
        std::fprintf(stderr, "bench_download: %s did not start\n", simulator.toLocal8Bit().constData());
        return 2;
    }
    const QString pty = QString::fromLocal8Bit(receiver.readLine()).trimmed();
    qputenv("RVF_EXTRA_PORTS", pty.toLocal8Bit());
    prompter.port = Prompter::PortChoice{pty, QStringLiteral("115200")};
    prompter.savePath = QString::fromStdString((dir / "back.prj").string());

    TransferController transfers(project, prompter, frame, nullptr, QCoreApplication::applicationDirPath());
    QEventLoop loop;
    QObject::connect(&transfers, &TransferController::downloadFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    transfers.downloadCommand();
    loop.exec();
    receiver.terminate();
    receiver.waitForFinished(5000);

    const auto phase = transfers.lastBlockPhase();
    const double floor = static_cast<double>(phase.bytesSent + phase.bytesReceived) * 10.0 / phase.baudRate;
    std::printf("packed image: %lld bytes (%s)\n", static_cast<long long>(QFileInfo(*image).size()),
                transfers.lastDownloadStored() ? "downloaded and stored" : "NOT downloaded");
    std::printf("block phase %.2f s   wire floor %.2f s (%llu bytes out, %llu in at %d baud)   ratio %.3fx\n",
                phase.seconds, floor, static_cast<unsigned long long>(phase.bytesSent),
                static_cast<unsigned long long>(phase.bytesReceived), phase.baudRate, phase.seconds / floor);
    return transfers.lastDownloadStored() ? 0 : 1;
}
