// rvfutil commands that open a whole project as File > Open does.

#include "Cli.h"
#include "CliCommon.h"
#include "FileReplace.h"
#include "ImageBuilder.h"
#include "MessageWriter.h"
#include "PageSetup.h"
#include "Project.h"
#include "Unattended.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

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
    // The four members above are declared before project because members are built in declaration
    // order, and project is handed references to them, so they must already exist when it is
    // built.
    Project project{prompter, editor, clipboard, frame, log};
    bool opened = false;

    explicit OpenedProject(const QString &path)
    {
        // Only OpenResult::Opened counts as opened. Any other result is reported through
        // failUsage, but construction still finishes, so every user must test opened before
        // touching project.
        opened = project.openProject(path) == OpenResult::Opened;
        if (!opened)
            failUsage(QStringLiteral("the project '%1' was not opened").arg(path));
    }

    // The order of the tests gives three outcomes: a project that did not open is ExitBadInput,
    // one with an unlinked parameter is ExitCheckFailed, and anything else is ExitOk.
    int exitCode() const
    {
        if (!opened)
            return ExitBadInput;
        return project.allParametersLinked() ? ExitOk : ExitCheckFailed;
    }
};

} // namespace

// On failure, the collected warnings go to standard error before returning. On success, work
// decides where the warnings go. The references it receives stay valid only until it returns,
// because the OpenedProject is local to this call.
int openProjectFor(const QString &path, const std::function<int(Project &, UnattendedPrompter &, WarningLog &)> &work)
{
    OpenedProject opened(path);
    if (!opened.opened) {
        writeErr(warningLines(opened.log));
        return ExitBadInput;
    }
    return work(opened.project, opened.prompter, opened.log);
}

// Built once on first call and returned by reference, so every command shares the same help entry
// for the PROJECT argument.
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
                           "item and that the messages fit into the receiver. Prints the warning lines, and\n"
                           "the receiver memory the messages take on standard error. Exit status: 0 opened\n"
                           "and complete, 1 opened but parameters lack data or the messages do not fit,\n"
                           "2 not opened."),
            projectArgument()))
        return *exit;
    OpenedProject opened(parser.positionalArguments().at(0));
    // Unlike print, check sends the warning lines to standard output; only the memory line goes to
    // standard error.
    writeOut(warningLines(opened.log));
    if (!opened.opened)
        return opened.exitCode();
    // The same figure as the window's status bar, from the image builder's
    // own descriptor code: the receiver refuses an image that misses it.
    const std::size_t needed = descriptorBytesNeeded(opened.project.messageDefs());
    QString line = receiverMemoryText(needed);
    if (needed > kDescriptorCapacity)
        line += QStringLiteral(" - the messages do not fit into the receiver");
    writeErr(line.toUtf8() + '\n');
    // A descriptor overflow outranks the parameter check. A project whose parameters are all
    // linked still exits with ExitCheckFailed when needed exceeds kDescriptorCapacity.
    return needed > kDescriptorCapacity ? ExitCheckFailed : opened.exitCode();
}

namespace {

// The pages the Print command lays out, into a PDF (the program's one page
// setup). Written whole or not at all.
int printToPdf(const std::string &text, const QString &path)
{
    // QSaveFile writes into a temporary file and replaces path only on commit. Every early return
    // below therefore leaves an existing file at path as it was.
    QSaveFile file(path);
    if (const std::optional<QString> why = openForReplacing(file)) {
        failUsage(QStringLiteral("cannot write '%1': %2").arg(path, *why));
        return ExitBadInput;
    }
    // An empty optional means the text could not be laid out. When set, it carries the page count
    // and lines per page, which are echoed in the JSON line below.
    const std::optional<PdfPages> pages = writePdf(text, file);
    if (!pages) {
        failUsage(QStringLiteral("cannot lay out pages for '%1'").arg(path));
        return ExitBadInput;
    }
    if (!file.commit()) {
        failUsage(QStringLiteral("cannot write '%1': %2").arg(path, file.errorString()));
        return ExitBadInput;
    }
    // For example, the output could be {"pdf":"out.pdf","pages":3,"linesPerPage":60} followed by a
    // newline.
    writeOut(QJsonDocument(QJsonObject{{"pdf", path}, {"pages", pages->pages}, {"linesPerPage", pages->linesPerPage}})
                 .toJson(QJsonDocument::Compact) + "\n");
    return ExitOk;
}

} // namespace

int print(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("pdf"),
                                        QStringLiteral("Lay the printed pages out into this PDF file instead."),
                                        QStringLiteral("OUT")));
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Prints the text that printing all messages of the project would put on paper,\n"
                           "banners included, in project order. Warning lines go to standard error.\n"
                           "With --pdf, the pages as the Print command lays them out go into a PDF file and\n"
                           "{\"pdf\",\"pages\",\"linesPerPage\"} is printed."),
            projectArgument()))
        return *exit;
    OpenedProject opened(parser.positionalArguments().at(0));
    // Warnings go to standard error so that standard output holds only the print text and can be
    // redirected on its own.
    writeErr(warningLines(opened.log));
    if (!opened.opened)
        return ExitBadInput;
    const std::vector<const MessageDef *> messages = opened.project.messageDefs();
    const std::string text = assemblePrintText(messages);
    if (parser.isSet(QStringLiteral("pdf"))) {
        const int exit = printToPdf(text, parser.value(QStringLiteral("pdf")));
        // A PDF failure's exit code is returned as is. Only a written PDF falls through to the
        // project's own check result.
        return exit != ExitOk ? exit : opened.exitCode();
    }
    writeOut(text);
    return opened.exitCode();
}

} // namespace rvf::cli
