// Building the receiver image of the largest project whose descriptor fits,
// against compressing the same bytes with zlib alone, in the same run.
//
//   bench_image [DIR]

#include "ImageBuilder.h"
#include "ImageFormat.h"
#include "InputGenerator.h"
#include "Timing.h"
#include "HeadlessLinks.h"
#include "Project.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <zlib.h>

using namespace rvf;

namespace {

// Answers every question with Cancel and keeps the text it was asked, so main can print the
// refusal that the oversized project draws; file and title dialogs get no answer.
class QuietPrompter : public Prompter {
public:
    Button ask(const QString &text, ButtonSet) override
    {
        // Only the most recent question is kept, overwritten on each ask, so what main prints at
        // the end is the last text asked before the final build.
        lastMessage = text;
        return Button::Cancel;
    }
    std::optional<QString> chooseFile(const FileChooser &) override { return std::nullopt; }
    std::optional<QString> askNewTitle(const QString &, const QString &, const TitleValidator &) override
    {
        return std::nullopt;
    }
    QString lastMessage;
};


std::string readAll(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

// Every timed lambda stores its result here; because the variable is volatile, the compiler cannot
// drop the work being measured.
volatile std::size_t sink;

} // namespace

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "rvf-bench-image";
    fs::create_directories(dir);
    const int dataItems = 20000, itemsPerMessage = 25;
    const std::string data = bench::generateDataFile(dataItems);
    bench::writeFile((dir / "big.rdf").string(), data);
    bench::writeFile((dir / "big.kel").string(), "GGA\r\nGLL\r\nGSA\r\nGSV\r\nRMC\r\nVTG\r\nZDA\r\n");
    // The project file names big.mdf and big.rdf; big.mdf itself is written by openWith and
    // rewritten for each message count tried.
    bench::writeFile((dir / "big.prj").string(), "[MDF File]\r\nFilename=big.mdf\r\n[DATA File]\r\nFilename=big.rdf\r\n");

    QuietPrompter prompter;
    NoEditor editor;
    NoClipboard clipboard;
    NoFrame frame;
    WarningLog log;

    // The most messages of 25 parameters whose descriptor still fits.
    auto openWith = [&](Project &project, int messages) {
        // Rewrites big.mdf with the given number of messages, each of 25 parameters that refer to
        // the 20000 data items, then reopens big.prj; the result is true only for
        // OpenResult::Opened.
        bench::writeFile((dir / "big.mdf").string(), bench::generateMessageFile(messages, itemsPerMessage, dataItems));
        return project.openProject(QString::fromStdString((dir / "big.prj").string())) == OpenResult::Opened;
    };
    // The search starts at 30 and probes one message more each round: with messages = 30 the probe
    // holds 31. It stops at the first probe whose descriptor overflows, so `messages` is the
    // largest count from 30 up that still fits; if 31 already overflows, it stays 30.
    int messages = 30;
    for (;; ++messages) {
        Project probe(prompter, editor, clipboard, frame, log);
        openWith(probe, messages + 1);
        std::vector<const MessageDef *> list;
        for (const auto &entry : probe.messages())
            list.push_back(&entry->def);
        if (writeImageDescriptor(list).overflow)
            break;
    }

    Project project(prompter, editor, clipboard, frame, log);
    // A project that will not open or fails checkParameters exits with 2, apart from the exit 1
    // that the refusal test below gives.
    if (!openWith(project, messages) || !project.checkParameters()) {
        std::fprintf(stderr, "bench_image: the generated project did not open\n");
        return 2;
    }
    std::size_t parameters = 0;
    for (const auto &entry : project.messages())
        parameters += static_cast<std::size_t>(entry->def.itemCount());

    // The zlib baseline compresses the same definition bytes the image is built from: the message
    // file, the data file and the keyword list, one after another.
    const std::string input = readAll((dir / "big.mdf").string()) + data + readAll((dir / "big.kel").string());
    const int runs = 9;
    const double build = bench::median(runs, [&] { sink = buildImage(project, prompter).has_value(); });
    const double zlibOnly = bench::median(runs, [&] {
        // A one-shot deflate at level 9 with window 15 and memLevel 8. The output buffer is sized
        // by deflateBound, so the Z_FINISH call can finish the stream in one pass; total_out goes
        // to sink.
        z_stream stream{};
        deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&stream, static_cast<uLong>(input.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_NO_FLUSH);
        deflate(&stream, Z_FINISH);
        sink = stream.total_out;
        deflateEnd(&stream);
    });
    std::printf("project: %d messages, %zu parameters, %.2f MB of definition files\n", messages, parameters,
                static_cast<double>(input.size()) / 1e6);
    // A ratio above 1 means that building the image takes longer than zlib compressing the same
    // bytes.
    std::printf("build image %8.1f ms   zlib level 9 alone %8.1f ms   build/zlib %5.2fx\n", build * 1e3,
                zlibOnly * 1e3, build / zlibOnly);

    // One message past the largest fitting count is the first count the search found to overflow,
    // so buildImage should refuse it. The exit code is 0 only if it does; the refusal text comes
    // from the prompter.
    Project larger(prompter, editor, clipboard, frame, log);
    openWith(larger, messages + 1);
    larger.checkParameters();
    const bool refused = !buildImage(larger, prompter).has_value();
    std::printf("one message more (%d): %s\n  \"%s\"\n", messages + 1, refused ? "refused" : "NOT refused",
                prompter.lastMessage.toLocal8Bit().constData());
    return refused ? 0 : 1;
}
