// rvfutil commands that open a whole project as File > Open does.

#include "Cli.h"
#include "CliCommon.h"
#include "MessageWriter.h"
#include "Project.h"
#include "Unattended.h"

#include <functional>

namespace rvf::cli {
namespace {

// A project opened without a window around it.
struct OpenedProject {
    UnattendedPrompter prompter;
    NoEditor editor;
    NoClipboard clipboard;
    NoFrame frame;
    WarningLog log;
    Project project{prompter, editor, clipboard, frame, log};
    bool opened = false;

    explicit OpenedProject(const QString &path)
    {
        opened = project.openProject(path) == OpenResult::Opened;
        if (!opened)
            failUsage(QStringLiteral("the project '%1' was not opened").arg(path));
    }

    int exitCode() const
    {
        if (!opened)
            return ExitBadInput;
        return project.allParametersLinked() ? ExitOk : ExitCheckFailed;
    }
};

} // namespace

int openProjectFor(const QString &path, const std::function<int(Project &, UnattendedPrompter &, WarningLog &)> &work)
{
    OpenedProject opened(path);
    if (!opened.opened) {
        writeErr(warningLines(opened.log));
        return ExitBadInput;
    }
    return work(opened.project, opened.prompter, opened.log);
}

const std::vector<std::pair<QString, QString>> &projectArgument()
{
    static const std::vector<std::pair<QString, QString>> argument = {
        {QStringLiteral("PROJECT"), QStringLiteral("The project file (.prj).")}};
    return argument;
}

int check(const QStringList &arguments)
{
    QCommandLineParser parser;
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Opens the project as File > Open does and checks that every parameter has its data\n"
                           "item. Prints the warning lines. Exit status: 0 opened and complete, 1 opened but\n"
                           "parameters lack data, 2 not opened."),
            projectArgument()))
        return *exit;
    OpenedProject opened(parser.positionalArguments().at(0));
    writeOut(warningLines(opened.log));
    return opened.exitCode();
}

int print(const QStringList &arguments)
{
    QCommandLineParser parser;
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Prints the text that printing all messages of the project would put on paper,\n"
                           "banners included, in project order. Warning lines go to standard error."),
            projectArgument()))
        return *exit;
    OpenedProject opened(parser.positionalArguments().at(0));
    writeErr(warningLines(opened.log));
    if (!opened.opened)
        return ExitBadInput;
    std::vector<const MessageDef *> messages;
    for (const auto &entry : opened.project.messages())
        messages.push_back(&entry->def);
    writeOut(assemblePrintText(messages));
    return opened.exitCode();
}

} // namespace rvf::cli
