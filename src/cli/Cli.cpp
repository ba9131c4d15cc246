/*
 * Sends the rvfutil command line to one of the commands in a fixed table. run looks only at the
 * second argument: the help and version words are answered at once, a name found in the table runs
 * that command with the remaining arguments, and anything else is reported as bad usage. A command
 * gets its arguments with a "rvfutil NAME" label put in front as element 0, where a program name
 * would normally stand. The usage text is built from the same table, so a row added there appears
 * in both the help listing and the dispatch.
 */
#include "Cli.h"

#include "CliCommon.h"

#include <QCommandLineParser>
#include <cstdio>

namespace rvf::cli {

// Declared here so the table below can point at them; each receives its argument list with the
// label "rvfutil NAME" as element 0.
int dumpRdf(const QStringList &arguments);
int dumpMdf(const QStringList &arguments);
int writeMdf(const QStringList &arguments);
int printMdf(const QStringList &arguments);
int check(const QStringList &arguments);
int print(const QStringList &arguments);
int show(const QStringList &arguments);
int sample(const QStringList &arguments);
int decode(const QStringList &arguments);
int build(const QStringList &arguments);
int inspect(const QStringList &arguments);
int ports(const QStringList &arguments);
int upload(const QStringList &arguments);
int download(const QStringList &arguments);
int monitor(const QStringList &arguments);
int query(const QStringList &arguments);
int verify(const QStringList &arguments);

namespace {

// One row of the dispatch table: the word typed after rvfutil, the one-line text usage prints for
// it, and the function that runs it.
struct Command {
    const char *name;
    const char *summary;
    int (*run)(const QStringList &arguments);
};

// Usage lists the commands in this order, and run takes the first row whose name matches exactly,
// so a repeated name would never reach its later row.
const Command commands[] = {
    {"dump-rdf", "Load a receiver data file and print its data items as JSON", dumpRdf},
    {"dump-mdf", "Read a message definition file and print its messages as JSON", dumpMdf},
    {"write-mdf", "Read a message definition file and write its messages back", writeMdf},
    {"print-mdf", "Print the print text of every message of a message definition file", printMdf},
    {"check", "Open a project and check that every parameter has its data item", check},
    {"print", "Print what printing all messages of a project puts on paper", print},
    {"show", "Show messages of a project as the editor form shows them, as JSON", show},
    {"sample", "Print the sentence the receiver sends for each output message, with sample values", sample},
    {"decode", "Decode captured receiver output by a project's messages, one JSON object a line", decode},
    {"build", "Check a project and build its receiver image and listing", build},
    {"inspect", "Decode a receiver image; optionally extract its packed files", inspect},
    {"ports", "List the serial ports a transfer may use", ports},
    {"upload", "Check, build and upload a project to the receiver", upload},
    {"download", "Read the receiver's stored image back into a new project", download},
    {"monitor", "Listen to the receiver and decode what it sends, one JSON object a line", monitor},
    {"query", "Ask the receiver for one message (or set an input message) and print the answer", query},
    {"verify", "Compare the receiver's stored messages with a project's", verify},
};

QString usage()
{
    QString text = QStringLiteral("Usage: rvfutil COMMAND [ARGUMENTS]\n\nCommands:\n");
    // The field width of -10 left-aligns each name and pads it to ten characters so the summaries
    // line up; a longer name is not cut and only pushes its own summary to the right.
    for (const Command &command : commands)
        text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(command.name), -10).arg(
            QString::fromLatin1(command.summary));
    text += QStringLiteral("\n'rvfutil COMMAND --help' describes a command; 'rvfutil --version' names the version.\n"
                           "Exit status: 0 success, 1 the check failed, 2 bad usage or unreadable input.\n");
    return text;
}

} // namespace

int run(const QStringList &arguments)
{
    // With no command word at all, usage goes to standard error and counts as bad usage, unlike an
    // asked-for --help, which goes to standard output with ExitOk.
    if (arguments.size() < 2) {
        writeErr(usage().toLocal8Bit());
        return ExitBadInput;
    }
    const QString name = arguments.at(1);
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        writeOut(usage().toLocal8Bit());
        return ExitOk;
    }
    if (name == QLatin1String("--version") || name == QLatin1String("-v")) {
        // RVF_VERSION has to expand to a string literal, because it is joined to the literals
        // beside it at compile time.
        writeOut(QByteArrayLiteral("rvfutil " RVF_VERSION "\n"));
        return ExitOk;
    }
    for (const Command &command : commands) {
        if (name == QLatin1String(command.name)) {
            // For example, "rvfutil check p.rvp" gives rest = ["rvfutil check", "p.rvp"], so the
            // command's parser reports errors under its own name.
            QStringList rest = arguments.mid(2);
            rest.prepend(QStringLiteral("rvfutil ") + name);
            return command.run(rest);
        }
    }
    // Prints "rvfutil: unknown command 'NAME'; ..." on standard error.
    failUsage(QStringLiteral("unknown command '%1'; 'rvfutil --help' lists the commands").arg(name));
    return ExitBadInput;
}

} // namespace rvf::cli
