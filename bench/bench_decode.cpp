// Decoding captured receiver output, against only splitting the same bytes
// into lines, measured in the same run.
//
//   bench_decode [MB]   (the capture's size; default 120)
//
// The capture: every output message of the demo project (ASCII and binary)
// once a second with live values, as the simulated receiver sends them, and
// now and then a line that is none of them (a built-in sentence, boot text,
// one of ours cut short by the next), held in memory.
//
// Decoding is what `rvfutil decode` and the monitor do before they print:
// the scanner cuts the bytes, fed 64 KiB at a time as a file or a port
// delivers them, into sentences and other lines, and every sentence of the
// project is read into its values (one ReadSentence per message, reused),
// its checksum checked.
//
// The baseline, measured in the same run over the same bytes in memory:
// only splitting them into lines with std::getline from a stream over them,
// as the simplest line reader does. The scanner's own framing, without
// reading any field, is shown beside it. Times are this thread's processor
// time, the median of five runs each; the figures asked for are decoding's
// speed as a share of the baseline's (at least a third) and the sentences
// decoded per second on this one core (above 100,000).

#include "DataFileReader.h"
#include "InputGenerator.h"
#include "MessageFileReader.h"
#include "Sentence.h"
#include "SentenceScanner.h"
#include "Timing.h"

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

using namespace rvf;

namespace {

volatile std::size_t sink;

// A stream over bytes in memory, without copying them.
class ViewBuffer : public std::streambuf {
public:
    explicit ViewBuffer(const std::string &bytes)
    {
        char *begin = const_cast<char *>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }
};

struct Decoded {
    std::size_t ok = 0;         // sentences of the project, read, checksum ok
    std::size_t problems = 0;   // sentences of the project that did not read or had a bad sum
    std::size_t unknown = 0;    // sentences of no message of the project
    std::size_t other = 0;      // anything else
};

constexpr std::size_t kChunk = 65536;

template <class EachUnit>
void scanCapture(const SentenceCatalog &catalog, const std::string &capture, EachUnit each)
{
    SentenceScanner scanner(catalog);
    ScannedUnit unit;
    for (std::size_t at = 0; at < capture.size(); at += kChunk) {
        scanner.feed(std::string_view(capture).substr(at, kChunk));
        while (scanner.next(unit))
            each(unit);
    }
    scanner.finish();
    while (scanner.next(unit))
        each(unit);
}

Decoded decode(const SentenceCatalog &catalog, const std::string &capture)
{
    Decoded decoded;
    // One reading per message, so that a mix of messages allocates nothing.
    std::vector<ReadSentence> reads(catalog.layouts().size());
    scanCapture(catalog, capture, [&](const ScannedUnit &unit) {
        if (unit.kind == ScannedUnit::Kind::Other) {
            ++decoded.other;
            return;
        }
        if (!unit.layout) {
            ++decoded.unknown;
            return;
        }
        ReadSentence &read = reads[catalog.indexOf(*unit.layout)];
        if (readSentence(*unit.layout, unit.bytes, read) && read.checksum == ChecksumState::Ok) {
            ++decoded.ok;
        } else {
            ++decoded.problems;
        }
    });
    return decoded;
}

std::vector<SentenceLayout> demoOutputMessages()
{
    const std::string dir = RVF_EXAMPLES_DIR "/demo/";
    DataDictionary dictionary;
    auto messages = readMessageFile(dir + "demo.mdf", {});
    if (!loadDataDictionaryFile(dir + "demo.rdf", dictionary, {}) || !messages) {
        std::fprintf(stderr, "bench_decode: cannot read the demo project in %s\n", dir.c_str());
        std::exit(2);
    }
    std::vector<SentenceLayout> layouts;
    for (MessageDef &message : *messages) {
        linkItems(message, dictionary);
        if (message.has(MessageFlags::Output))
            layouts.push_back(layoutOf(message, describeMessage(message)));
    }
    return layouts;
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 120;
    std::vector<SentenceLayout> layouts = demoOutputMessages();
    std::size_t binary = 0;
    for (const SentenceLayout &layout : layouts)
        binary += layout.binary;
    const bench::Capture capture = bench::generateCapture(layouts, megabytes * 1000 * 1000);
    const SentenceCatalog catalog(std::move(layouts));
    const double mb = static_cast<double>(capture.bytes.size()) / 1e6;
    std::printf("capture: %.1f MB, %zu sentences of %zu output messages (%zu binary), %zu cut short, %zu other "
                "lines\n",
                mb, capture.sentences, catalog.layouts().size(), binary, capture.cut, capture.noise);

    // Everything is told apart as it was made.
    const Decoded check = decode(catalog, capture.bytes);
    if (check.ok != capture.sentences || check.problems != capture.cut || check.unknown + check.other != capture.noise) {
        std::fprintf(stderr, "bench_decode: decoded %zu ok, %zu not reading, %zu unknown, %zu other lines\n", check.ok,
                     check.problems, check.unknown, check.other);
        return 1;
    }

    const int runs = 5;
    const double split = bench::threadMedian(runs, [&] {
        ViewBuffer buffer(capture.bytes);
        std::istream in(&buffer);
        std::string line;
        std::size_t lines = 0;
        while (std::getline(in, line))
            ++lines;
        sink = lines;
    });
    const double framing = bench::threadMedian(runs, [&] {
        std::size_t units = 0;
        scanCapture(catalog, capture.bytes, [&](const ScannedUnit &) { ++units; });
        sink = units;
    });
    const double decoding = bench::threadMedian(runs, [&] { sink = decode(catalog, capture.bytes).ok; });

    const double ratio = split / decoding; // decoding's speed as a share of the baseline's
    const double perSecond = static_cast<double>(capture.sentences + capture.cut) / decoding;
    std::printf("baseline: split into lines (std::getline)  %8.1f ms  %8.1f MB/s\n", split * 1e3, mb / split);
    std::printf("scanner framing, no fields read            %8.1f ms  %8.1f MB/s\n", framing * 1e3, mb / framing);
    std::printf("decode: framing and reading every sentence  %8.1f ms  %8.1f MB/s\n", decoding * 1e3,
                mb / decoding);
    std::printf("decode speed / baseline speed: %.3f (asked: at least 0.333) %s\n", ratio,
                ratio >= 1.0 / 3.0 ? "met" : "MISSED");
    std::printf("decode speed / framing speed:  %.3f\n", framing / decoding);
    std::printf("sentences decoded per second on one core: %.0f (asked: above 100000) %s\n", perSecond,
                perSecond > 100000 ? "met" : "MISSED");
    return 0;
}
