// The monitor under a flood: the simulated receiver sends the demo's output
// messages back to back on a line paced at 921,600 baud (about 92 KB and
// 1,800 sentences a second) for a minute, and the monitor session with its
// models listens in a QCoreApplication. Measured in the same run:
//
// - sentences: every one the receiver sent whole (its own count, printed as
//   it ends) must arrive and read, none lost;
// - the event loop: a 10 ms timer's lateness while the console fills, against
//   the same timer with the line idle (the baseline); target median under
//   20 ms, worst under 100 ms;
// - memory: resident size at the end of the flood against its start; target
//   under 50 MB of growth;
// - the line: bytes heard against what 921,600 baud carries in that time.
//
//   bench_monitor [--seconds N]   (needs rvf-receiver-sim beside it; N default 60)

#include "HeadlessProject.h"
#include "ImageBuilder.h"
#include "LineTime.h"
#include "MonitorSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace rvf;

namespace {

constexpr int kBaud = 921600;
constexpr int kTickMs = 10;
constexpr int kBaselineSeconds = 5;

// Resident size in bytes (VmRSS).
std::uint64_t residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// A single-shot timer armed again every time it fires: how late each firing
// comes is how long the event loop was busy.
class LatenessProbe {
public:
    void start()
    {
        lateness_.clear();
        running_ = true;
        arm();
    }
    void stop() { running_ = false; }
    double median() const { return percentile(0.5); }
    double worst() const { return lateness_.empty() ? 0 : *std::max_element(lateness_.begin(), lateness_.end()); }
    double percentile(double p) const
    {
        if (lateness_.empty())
            return 0;
        std::vector<double> sorted = lateness_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
    }
    std::size_t samples() const { return lateness_.size(); }

private:
    void arm()
    {
        armed_.start();
        QTimer::singleShot(kTickMs, Qt::PreciseTimer, [this] {
            lateness_.push_back(std::max(0.0, armed_.nsecsElapsed() / 1e6 - kTickMs));
            if (running_)
                arm();
        });
    }
    QElapsedTimer armed_;
    std::vector<double> lateness_;
    bool running_ = false;
};

void serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool serveUntil(const std::function<bool()> &condition, int deadlineMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > deadlineMs)
            return false;
        serve(10);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 60;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
    const QString simulator = QCoreApplication::applicationDirPath() + "/rvf-receiver-sim";

    // The demo, built into the image the receiver runs.
    QTemporaryDir dir;
    for (const char *name : {"demo.prj", "demo.mdf", "demo.rdf", "demo.kel"})
        QFile::copy(QStringLiteral(RVF_DEMO_DIR "/") + name, dir.filePath(name));
    bench::HeadlessProject headless;
    Project &project = headless.project;
    if (project.openProject(dir.filePath("demo.prj")) != OpenResult::Opened) {
        std::fprintf(stderr, "bench_monitor: the demo project did not open\n");
        return 2;
    }
    const auto image = buildImage(project, headless.prompter);
    if (!image)
        return 2;

    MonitorSession session;
    session.setMessages(monitoredMessages(project.messageDefs()));
    std::uint64_t good = 0, unreadable = 0, noise = 0, bytes = 0;
    session.setUnitObserver([&](const ScannedUnit &unit, const ReadSentence *read) {
        if (read && !read->error && read->checksum == ChecksumState::Ok)
            ++good;
        else if (unit.kind == ScannedUnit::Kind::Sentence)
            ++unreadable;
        else
            ++noise;
    });
    QObject::connect(&session, &MonitorSession::received, [&](const QByteArray &b) { bytes += b.size(); });

    // The baseline: the same timer with nothing to do.
    LatenessProbe probe;
    probe.start();
    serve(kBaselineSeconds * 1000);
    probe.stop();
    const double idleMedian = probe.median(), idleWorst = probe.worst();

    QProcess receiver;
    const auto started =
        bench::startReceiver(receiver, simulator, {"--pace", "--flood", "--baud", QString::number(kBaud), "--image", *image});
    if (!started)
        return 2;
    const QString pty = *started;
    session.open(pty, kBaud);
    if (!serveUntil([&] { return session.state() == MonitorSession::State::Listening; }, 10000)) {
        std::fprintf(stderr, "bench_monitor: %s\n", session.stateText().toLocal8Bit().constData());
        return 2;
    }
    const auto defs = project.messageDefs();
    const auto outputs = std::count_if(defs.begin(), defs.end(), [](const MessageDef *m) { return !m->has(MessageFlags::Input); });
    std::printf("the demo's %d output messages flooding %s at %d baud for %d s\n", static_cast<int>(outputs),
                pty.toLocal8Bit().constData(), kBaud, seconds);
    std::fflush(stdout);

    const std::uint64_t rssStart = residentBytes();
    std::uint64_t rssPeak = rssStart;
    QElapsedTimer flood;
    flood.start();
    probe.start();
    for (int s = 1; s <= seconds; ++s) {
        serve(1000);
        rssPeak = std::max(rssPeak, residentBytes());
        if (s % 10 == 0 || s == seconds) {
            std::printf("  %3d s: %llu sentences, %.1f MB heard, console %d lines (%llu dropped), resident %.1f MB\n", s,
                        static_cast<unsigned long long>(good), bytes / 1e6, session.console().rowCount(),
                        static_cast<unsigned long long>(session.console().dropped()), residentBytes() / 1e6);
            std::fflush(stdout);
        }
    }
    probe.stop();
    const double floodSeconds = flood.nsecsElapsed() / 1e9;
    const std::uint64_t rssEnd = residentBytes();

    // The receiver ends and says what it sent; the monitor hears the rest
    // until the port goes away.
    receiver.terminate();
    receiver.waitForFinished(10000);
    const QList<QByteArray> lines = receiver.readAllStandardOutput().trimmed().split('\n');
    unsigned long long sent = 0, answers = 0;
    if (std::sscanf(lines.last().constData(), "sent %llu sentences of its own output and %llu answers", &sent,
                    &answers) != 2) {
        std::fprintf(stderr, "bench_monitor: the receiver did not count: %s\n", lines.last().constData());
        return 2;
    }
    serveUntil([&] { return session.state() != MonitorSession::State::Listening; }, 10000);

    const double capacity = std::chrono::duration<double>(lineTime(1, kBaud)).count();
    const long long lost = static_cast<long long>(sent) - static_cast<long long>(good);
    std::printf("sentences: sent %llu, heard and read %llu, lost %lld, not read %llu, other lines %llu\n", sent,
                static_cast<unsigned long long>(good), lost, static_cast<unsigned long long>(unreadable),
                static_cast<unsigned long long>(noise));
    std::printf("line filled: %.3f of %d baud (%.0f bytes a second heard)\n", bytes * capacity / floodSeconds, kBaud,
                bytes / floodSeconds);
    std::printf("event loop, 10 ms timer late by:  idle median %.2f ms worst %.2f ms;  flood median %.2f ms, "
                "99%% %.2f ms, worst %.2f ms (%zu samples)   (target: median < 20, worst < 100)\n",
                idleMedian, idleWorst, probe.median(), probe.percentile(0.99), probe.worst(), probe.samples());
    std::printf("flood/idle median lateness: %.2fx\n", idleMedian > 0 ? probe.median() / idleMedian : 0.0);
    std::printf("resident size: %.1f MB at the start of the flood, %.1f MB at its end (peak %.1f): grew %.1f MB "
                "(target: < 50)\n",
                rssStart / 1e6, rssEnd / 1e6, rssPeak / 1e6, (static_cast<double>(rssPeak) - rssStart) / 1e6);
    const bool ok = lost == 0 && probe.median() < 20 && probe.worst() < 100 && rssPeak - rssStart < 50'000'000;
    if (!ok)
        std::fprintf(stderr, "bench_monitor: a target was missed\n");
    return ok ? 0 : 1;
}
