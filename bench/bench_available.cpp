// How fast the "Available Variables" tree and its model are built from a data
// file of 20,000 items, against creating and sorting the same number of plain
// labelled items, measured in the same run; and how long the filter takes for
// one keystroke.
//
//   bench_available [DIR]   (DIR receives the generated input; default: a temp dir)

#include "AvailableTree.h"
#include "AvailableTreeModel.h"
#include "DataFileReader.h"
#include "InputGenerator.h"
#include "Timing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace rvf;

namespace {

volatile std::size_t sink;

using bench::threadSeconds;

// The baseline: what any list of 20,000 names has to do, one string and one
// (empty) child vector per item, sorted ignoring case.
struct PlainItem {
    std::string label;
    std::vector<PlainItem> children;
};

bool lessIgnoringCase(const std::string &a, const std::string &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return foldLatin1(static_cast<unsigned char>(x)) < foldLatin1(static_cast<unsigned char>(y));
    });
}

std::size_t plainItems(const DataDictionary &dictionary, bool sorted)
{
    std::vector<PlainItem> items;
    items.reserve(dictionary.size());
    for (const DataField &field : dictionary)
        items.push_back({field.name, {}});
    if (sorted)
        std::sort(items.begin(), items.end(),
              [](const PlainItem &a, const PlainItem &b) { return lessIgnoringCase(a.label, b.label); });
    return items.size();
}

std::size_t treeOnly(const DataDictionary &dictionary, AvailableMode mode)
{
    AvailableTree tree;
    tree.build(dictionary, mode);
    return tree.nodes().size();
}

std::size_t treeAndModel(const DataDictionary &dictionary, AvailableMode mode)
{
    AvailableTree tree;
    tree.build(dictionary, mode);
    AvailableTreeModel model(tree);
    return static_cast<std::size_t>(model.rowCount());
}

// Typing the text one character at a time: the slowest and the mean keystroke,
// each the median of `runs` times the model goes from one prefix to the next.
void typing(const char *what, AvailableTreeModel &model, const QString &text, int runs)
{
    double slowest = 0, total = 0;
    for (qsizetype length = 1; length <= text.size(); ++length) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            model.setFilter(text.left(length - 1));
            const double start = threadSeconds();
            model.setFilter(text.left(length));
            sink = static_cast<std::size_t>(model.rowCount());
            times.push_back(threadSeconds() - start);
        }
        std::sort(times.begin(), times.end());
        const double seconds = times[times.size() / 2];
        slowest = std::max(slowest, seconds);
        total += seconds;
    }
    std::printf("filter keystroke, %-5s typing \"%s\": mean %6.2f ms  slowest %6.2f ms  (%d rows shown at the end)\n",
                what, qPrintable(text), 1e3 * total / static_cast<double>(text.size()), 1e3 * slowest,
                model.rowCount());
    model.setFilter(QString());
}

} // namespace

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "rvf-bench";
    fs::create_directories(dir);
    const std::string dataPath = (dir / "available.rdf").string();
    const int dataItems = 20000;
    if (!bench::writeFile(dataPath, bench::generateDataFile(dataItems))) {
        std::fprintf(stderr, "bench_available: cannot write the input in %s\n", dir.c_str());
        return 2;
    }
    DataDictionary dictionary;
    if (!loadDataDictionaryFile(dataPath, dictionary, {})) {
        std::fprintf(stderr, "bench_available: cannot read %s\n", dataPath.c_str());
        return 2;
    }
    std::printf("input: %zu data items\n", dictionary.size());

    const int runs = 15;
    const double plain = bench::threadMedian(runs, [&] { sink = plainItems(dictionary, true); });
    // The floor below any sort: the items alone.
    const double created = bench::threadMedian(runs, [&] { sink = plainItems(dictionary, false); });
    std::printf("plain items, sorted          %8.2f ms\n", 1e3 * plain);
    std::printf("plain items, not sorted      %8.2f ms  %5.2fx plain\n", 1e3 * created, created / plain);
    for (const AvailableMode mode : {AvailableMode::List, AvailableMode::Tree}) {
        const char *name = mode == AvailableMode::List ? "List" : "Tree";
        const double tree = bench::threadMedian(runs, [&] { sink = treeOnly(dictionary, mode); });
        const double both = bench::threadMedian(runs, [&] { sink = treeAndModel(dictionary, mode); });
        std::printf("available tree, %s         %8.2f ms  %5.2fx plain\n", name, 1e3 * tree, tree / plain);
        std::printf("available tree + model, %s %8.2f ms  %5.2fx plain (target 3x)\n", name, 1e3 * both,
                    both / plain);
    }

    AvailableTree listTree;
    listTree.build(dictionary, AvailableMode::List);
    AvailableTreeModel listModel(listTree);
    AvailableTree folderTree;
    folderTree.build(dictionary, AvailableMode::Tree);
    AvailableTreeModel folderModel(folderTree);
    // The generated names are "Measured quantity number N of the receiver",
    // so early keystrokes match nearly everything and later ones a few items.
    typing("List", listModel, QStringLiteral("number 1234"), runs);
    typing("Tree", folderModel, QStringLiteral("number 1234"), runs);
    typing("Tree", folderModel, QStringLiteral("group 12"), runs);
    return 0;
}
