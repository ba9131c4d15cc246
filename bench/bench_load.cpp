// How fast the definition files load, against simply reading their bytes
// from the page cache, measured in the same run.
//
//   bench_load [DIR]   (DIR receives the generated inputs; default: a temp dir)

#include "BlockReader.h"
#include "FileAccess.h"
#include "DataFileReader.h"
#include "InputGenerator.h"
#include "MessageFileReader.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

using namespace rvf;

namespace {

// Keeps each timed result in a volatile, so the reads and loads cannot be optimised away.
volatile std::size_t sink;

// Sizes are in decimal megabytes, and throughput is megabytes over median seconds. For example, 10
// MB read in 0.01 s and loaded in 0.05 s prints 1000 MB/s, 200 MB/s and a load/read ratio of
// 5.00x.
void report(const char *what, std::size_t bytes, double readSeconds, double loadSeconds)
{
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%-28s %8.2f MB  read %9.1f MB/s  load %8.1f MB/s  load/read %6.2fx\n", what, mb,
                mb / readSeconds, mb / loadSeconds, loadSeconds / readSeconds);
}

} // namespace

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "rvf-bench";
    fs::create_directories(dir);
    const std::string dataPath = (dir / "large.rdf").string();
    const std::string messagePath = (dir / "large.mdf").string();
    const int dataItems = 20000;
    // The message file holds 2000 messages of 50 parameters that refer to the 20000 data items; if
    // either input cannot be written, the run exits with 2.
    if (!bench::writeFile(dataPath, bench::generateDataFile(dataItems)) ||
        !bench::writeFile(messagePath, bench::generateMessageFile(2000, 50, dataItems))) {
        std::fprintf(stderr, "bench_load: cannot write the inputs in %s\n", dir.c_str());
        return 2;
    }

    const int runs = 15;
    // Returns a callable that captures the path by value, so every timed run reads the whole file
    // again.
    auto readBytes = [](const std::string &path) {
        return [path] { sink = readWholeFile(path)->size(); };
    };
    // Warm the page cache and check the inputs load as intended.
    DataDictionary check;
    // This untimed first load puts both files in the page cache, so the timed reads and loads
    // below are all measured warm.
    loadDataDictionaryFile(dataPath, check, {});
    const auto messages = readMessageFile(messagePath, {});
    // When the message file does not read, the count printed is 0.
    std::printf("inputs: %zu data items, %zu messages of 50 parameters\n", check.size(),
                messages ? messages->size() : 0);

    const double readData = bench::median(runs, readBytes(dataPath));
    const double loadData = bench::median(runs, [&] {
        DataDictionary dictionary;
        loadDataDictionaryFile(dataPath, dictionary, {});
        sink = dictionary.size();
    });
    const double readMessages = bench::median(runs, readBytes(messagePath));
    const double loadMessages = bench::median(runs, [&] { sink = readMessageFile(messagePath, {})->size(); });

    // The sizes reported are those of the files as written on disk.
    report("receiver data file (20000)", fs::file_size(dataPath), readData, loadData);
    report("message file (2000 x 50)", fs::file_size(messagePath), readMessages, loadMessages);
    return 0;
}
