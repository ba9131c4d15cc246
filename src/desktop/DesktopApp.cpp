#include "DesktopApp.h"

#include "AboutDialog.h"
#include "MainWindow.h"
#include "Panes.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace rvf {

namespace {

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

int runDesktop(QApplication &app, const QStringList &arguments)
{
    QString project;
    QString screenshots;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--screenshots") && i + 1 < arguments.size())
            screenshots = arguments[++i];
        else if (!arguments[i].startsWith(QLatin1String("--")))
            project = arguments[i];
    }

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
    return app.exec();
}

} // namespace rvf
