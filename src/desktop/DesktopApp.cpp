#include "DesktopApp.h"

#include "AboutDialog.h"
#include "MainWindow.h"
#include "Panes.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <string_view>

namespace rvf {

namespace {

struct DesktopOptions {
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption screenshots{QStringLiteral("screenshots"),
                                   QStringLiteral("Save pictures of the window on PROJECT into DIR, then end."),
                                   QStringLiteral("DIR")};
};

// The one description of the command line, for --help and for the start.
DesktopOptions describeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("RVF Utility: composes the user-defined messages of the receiver, keeps them in projects,\n"
                       "uploads them to the receiver and reads them back. Only one copy runs per user: a second\n"
                       "start brings the first to the front."));
    parser.addPositionalArgument(QStringLiteral("project"), QStringLiteral("The project file (.prj) to open."),
                                 QStringLiteral("[PROJECT]"));
    DesktopOptions options{parser.addHelpOption(), parser.addVersionOption()};
    parser.addOption(options.screenshots);
    return options;
}

bool screenless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

bool save(QWidget &widget, const QString &path)
{
    const bool ok = widget.grab().save(path);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Lets the window finish what it does after a command, the status bar's
// panes included (they follow within a few hundred milliseconds).
void settle()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The window on its project with a message shown, then that message in edit
// mode, then the window at 1024 x 768.
int takeScreenshots(MainWindow &window, const QString &dir)
{
    QDir().mkpath(dir);
    window.resize(1180, 860);
    Project &project = window.project();
    // A message shown, as after a click on it; then the same one being edited.
    if (!project.nodes().empty()) {
        project.selectNode(TreeNode{project.nodes().at(project.nodes().size() / 3).message});
        window.projectPane()->refresh();
    }
    settle();
    bool ok = save(window, dir + QStringLiteral("/main-window.png"));

    if (!project.nodes().empty()) {
        project.editMessageCommand();
        window.projectPane()->refresh();
        settle();
    }
    ok = save(window, dir + QStringLiteral("/editor-edit-mode.png")) && ok;

    window.showNormal();
    window.resize(1024, 768);
    settle();
    ok = save(window, dir + QStringLiteral("/window-1024x768.png")) && ok;
    return ok ? 0 : 1;
}

} // namespace

void setProgramIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setApplicationName(QStringLiteral("RVF Utility"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RVF_VERSION));
    // Ties the window to its installed desktop entry (and so its icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.RvfUtility"));
}

std::optional<int> answerInformationRequest(int argc, char *argv[])
{
    const auto asks = [](std::string_view argument) {
        return argument == "-h" || argument == "-?" || argument == "--help" || argument == "--help-all" ||
               argument == "-v" || argument == "--version";
    };
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i)
        asked = asks(argv[i]);
    if (!asked)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    setProgramIdentity();
    QCommandLineParser parser;
    const DesktopOptions options = describeCommandLine(parser);
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "rvf-utility: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    const QString text = parser.isSet(options.version)
                             ? QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                             QCoreApplication::applicationVersion())
                             : parser.helpText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

int runDesktop(QApplication &app, const QStringList &arguments)
{
    QCommandLineParser parser;
    const DesktopOptions options = describeCommandLine(parser);
    if (!parser.parse(arguments) || parser.positionalArguments().size() > 1) {
        const QString why = parser.errorText().isEmpty()
                                ? QStringLiteral("one project at a time; see --help")
                                : parser.errorText();
        std::fprintf(stderr, "rvf-utility: %s\n", qPrintable(why));
        return 2;
    }
    const QString project = parser.positionalArguments().value(0);
    const QString screenshots = parser.value(options.screenshots);

    SingleInstance instance(SingleInstance::userServerName());
    if (!instance.claim()) {
        const QString text = SingleInstance::applicationAlreadyRunning();
        std::fprintf(stderr, "%s\n", qPrintable(text));
        // Without a screen nobody could answer the box.
        if (!screenless())
            DesktopPrompter().notify(text);
        return 1;
    }

    MainWindow window;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    window.show();
    if (!project.isEmpty())
        window.openAtStart(QFileInfo(project).absoluteFilePath());
    if (!screenshots.isEmpty())
        return takeScreenshots(window, screenshots);
    const int exitCode = app.exec();
    // The window has closed and written its settings: a start from now on is
    // a new copy, not this one, whatever the teardown still takes.
    instance.release();
    return exitCode;
}

} // namespace rvf
