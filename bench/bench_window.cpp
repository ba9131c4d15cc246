// How long the main window takes to open a large project until its project
// tree and its available data tree are filled, against the core opening the
// same project without any window, measured in the same run.
//
//   bench_window [DIR]   (DIR receives the generated inputs; default: a temp dir)
//
// Runs offscreen unless a platform is named in QT_QPA_PLATFORM; the user's
// settings are never touched.

#include "HeadlessLinks.h"
#include "InputGenerator.h"
#include "MainWindow.h"
#include "Panes.h"
#include "Timing.h"
#include "WindowRun.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>
#include <cstdio>
#include <filesystem>

using namespace rvf;

namespace {

// Every question answered as nobody at the keyboard would.
class SilentPrompter : public Prompter {
public:
    // unattendedAnswer picks the reply for each button set; the file and title dialogs are always
    // declined.
    Button ask(const QString &, ButtonSet buttons) override { return unattendedAnswer(buttons); }
    std::optional<QString> chooseFile(const FileChooser &) override { return std::nullopt; }
    std::optional<QString> askNewTitle(const QString &, const QString &, const TitleValidator &) override
    {
        return std::nullopt;
    }
};

// Gives 0 when the view or its model is missing, so the wait loop can poll before the window has
// set up its models. The default parent counts the top-level rows.
int rows(QTreeView *view, const QModelIndex &parent = {})
{
    return view && view->model() ? view->model()->rowCount(parent) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Created before the QApplication, which picks its platform as it is constructed.
    const bench::WindowRun windowRun;
    QApplication app(argc, argv);

    namespace fs = std::filesystem;
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "rvf-bench-window";
    fs::create_directories(dir);
    const int dataItems = 20000;
    const int messages = 2000;
    const std::string project = (dir / "large.prj").string();
    // The four inputs are 20000 data items, 2000 messages of 10 parameters, five keywords and the
    // project file naming them; any write failure exits with 2.
    if (!bench::writeFile((dir / "large.rdf").string(), bench::generateDataFile(dataItems)) ||
        !bench::writeFile((dir / "large.mdf").string(), bench::generateMessageFile(messages, 10, dataItems)) ||
        !bench::writeFile((dir / "large.kel").string(), "GGA\r\nGLL\r\nGSA\r\nGSV\r\nRMC\r\n") ||
        !bench::writeFile(project, "[MDF File]\r\nFilename=large.mdf\r\n[DATA File]\r\nFilename=large.rdf\r\n")) {
        std::fprintf(stderr, "bench_window: cannot write the inputs in %s\n", dir.c_str());
        return 2;
    }
    const QString path = QString::fromStdString(project);

    SilentPrompter prompter;
    NoEditor editor;
    NoClipboard clipboard;
    NoFrame frame;
    const int runs = 5;
    std::size_t loaded = 0;
    // Each timed run opens the project in a fresh Project with its own WarningLog, so no run
    // reuses the state of another. `loaded` ends with the last run's message count.
    const double core = bench::median(runs, [&] {
        WarningLog log;
        Project alone(prompter, editor, clipboard, frame, log);
        alone.openProject(path);
        loaded = alone.messages().size();
    });

    std::printf("inputs: %d data items, %zu messages of 10 parameters\n", dataItems, loaded);
    std::printf("core alone      %8.1f ms\n", core * 1000);
    std::fflush(stdout);
    // Any other count means the core did not load the generated project whole, so the comparison
    // would not be like for like.
    if (loaded != static_cast<std::size_t>(messages)) {
        std::fprintf(stderr, "bench_window: the core loaded %zu of %d messages\n", loaded, messages);
        return 1;
    }

    int treeRows = 0, availableRows = 0;
    bool filled = true;
    // Each run builds a new window and processes events once, so it is shown before the project
    // opens.
    const double window = bench::median(runs, [&] {
        MainWindow w(&prompter, &clipboard);
        w.show();
        QApplication::processEvents();
        w.openAtStart(path);
        QTreeView *tree = w.projectPane()->treeView();
        QTreeView *available = w.editorForm()->availableTree();
        QElapsedTimer limit;
        limit.start();
        // Waits until the first top-level row of the project tree has at least 2000 children (the
        // messages) and the available tree has a top-level row.
        while (rows(tree, tree->model() ? tree->model()->index(0, 0) : QModelIndex()) < messages ||
               rows(available) == 0) {
            // After 60 s the run stops waiting and clears `filled`; the run's time still goes to
            // the median, but main then exits with 1.
            if (limit.elapsed() > 60000) {
                filled = false;
                break;
            }
            QApplication::processEvents();
        }
        treeRows = rows(tree, tree->model()->index(0, 0));
        availableRows = rows(available);
    });

    if (!filled) {
        std::fprintf(stderr, "bench_window: the window's trees were not filled within a minute (%d, %d rows)\n",
                     treeRows, availableRows);
        return 1;
    }
    std::printf("main window     %8.1f ms  (%d messages in the tree, %d rows at the top of the available tree)\n",
                window * 1000, treeRows, availableRows);
    // The 2x target is only printed; the exit code is 0 whatever the ratio.
    std::printf("window/core     %8.2fx  (target: within 2x)\n", window / core);
    return 0;
}
