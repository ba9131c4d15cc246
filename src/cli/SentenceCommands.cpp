// rvfutil sample and decode: the sentences the receiver sends for a
// project's messages, made from sample values, and captured output read back
// into values, one JSON object a line (and CSV files by title).

#include "Cli.h"
#include "CliCommon.h"
#include "DecodedLines.h"
#include "FileAccess.h"
#include "Project.h"
#include "SampleValues.h"
#include "Sentence.h"
#include "SentenceScanner.h"
#include "Unattended.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace rvf::cli {
namespace {

const QCommandLineOption &messageOption()
{
    static const QCommandLineOption option(QStringLiteral("message"),
                                           QStringLiteral("Only the message with this stored title (repeatable)."),
                                           QStringLiteral("TITLE"));
    return option;
}

} // namespace

int sample(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(messageOption());
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Opens the project as 'check' does and prints the sentence the receiver sends for each\n"
                           "output message, made from sample values, one a line as the receiver sends it (CR LF;\n"
                           "a binary message as its bytes), so that 'rvfutil sample P | rvfutil decode P' reads\n"
                           "them back. --message names the messages to print, input messages too. A message\n"
                           "with elements that have no data item cannot be sent: it is named on standard error\n"
                           "and left out. Exit status: 0 every sentence printed, 1 some left out (or the check\n"
                           "failed), 2 the project was not opened or a title is not in it."),
            projectArgument()))
        return *exit;
    const QStringList titles = parser.values(messageOption());
    return openProjectFor(parser.positionalArguments().at(0), [&](Project &project, UnattendedPrompter &,
                                                                  WarningLog &log) {
        writeErr(warningLines(log));
        std::vector<const MessageDef *> chosen;
        if (titles.isEmpty()) {
            for (const MessageDef *message : project.messageDefs())
                if (!message->has(MessageFlags::Input))
                    chosen.push_back(message);
        } else if (auto named = namedMessages(project, titles)) {
            chosen = std::move(*named);
        } else {
            return int(ExitBadInput);
        }
        bool leftOut = false;
        for (const MessageDef *message : chosen) {
            const SentenceLayout layout = layoutOf(*message);
            if (!layout.complete()) {
                failUsage(QStringLiteral("%1 is left out: %2")
                              .arg(QString::fromLatin1(message->title()), QString::fromLatin1(sampleLine(layout))));
                leftOut = true;
                continue;
            }
            writeOut(renderSentence(layout, sampleValues(layout)));
        }
        return leftOut || !project.allParametersLinked() ? int(ExitCheckFailed) : int(ExitOk);
    });
}

namespace {

// Closes a file descriptor the command opened (not standard input).
struct InputFile {
    int fd = -1;
    bool owned = false;
    ~InputFile()
    {
        if (owned)
            ::close(fd);
    }
};

} // namespace

int decode(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Also write one CSV file per message title into DIR."),
                                 QStringLiteral("DIR"));
    parser.addOption(csv);
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Reads captured receiver output, a file or standard input ('-' or no FILE: a pipe,\n"
                           "a port's line), in pieces as it arrives, and prints one JSON object a line:\n"
                           "  a sentence of the project's messages, decoded:\n"
                           "    {\"title\",\"checksum\":\"ok\"|\"bad\"|\"missing\",\"fields\":[{\"id\",\"name\",\"text\",\"value\"},...]}\n"
                           "    (a counter carries its group's rows as \"repeats\":[[fields...],...]);\n"
                           "  a sentence of the project's messages that does not read: {\"title\",\"error\"};\n"
                           "  anything else (other sentences, noise, partial lines): {\"unknown\":LINE}.\n"
                           "--csv DIR also writes DIR/TITLE.csv per message: a row of element ids, then the\n"
                           "values of each sentence whose checksum is not wrong. Ctrl+C ends the input as its\n"
                           "end would. Exit status: 0 the input was read, 2 it (or the project) could not be."),
            {projectArgument().front(),
             {QStringLiteral("[FILE|-]"), QStringLiteral("The captured output (a regular file); '-' or none: standard input.")}},
            1))
        return *exit;
    const QStringList positional = parser.positionalArguments();
    const QString source = positional.value(1, QStringLiteral("-"));
    return openProjectFor(positional.at(0), [&](Project &project, UnattendedPrompter &, WarningLog &log) {
        writeErr(warningLines(log));
        std::vector<SentenceLayout> layouts;
        for (const MessageDef *message : project.messageDefs())
            layouts.push_back(layoutOf(*message));
        const SentenceCatalog catalog(std::move(layouts));

        DecodedOutput output(parser.isSet(csv) ? std::optional<QString>(parser.value(csv)) : std::nullopt);
        if (!output.prepare())
            return int(ExitBadInput);

        InputFile input;
        if (source == QLatin1String("-")) {
            input.fd = STDIN_FILENO;
        } else {
            std::string why;
            input.fd = openRegularFile(nativePath(source), &why);
            if (input.fd < 0) {
                failUsage(QStringLiteral("cannot read the capture '%1': %2").arg(source, QString::fromLocal8Bit(why)));
                return int(ExitBadInput);
            }
            input.owned = true;
        }

        const StopSignals stopSignals;
        SentenceScanner scanner(catalog);
        ReadSentence read;
        auto drain = [&] {
            ScannedUnit unit;
            while (!output.failed() && scanner.next(unit)) {
                if (unit.layout)
                    readSentence(*unit.layout, unit.bytes, read);
                output.add(unit.layout, unit.bytes, unit.layout ? &read : nullptr);
            }
            output.print();
        };

        std::vector<char> chunk(1 << 16);
        for (;;) {
            const ssize_t got = ::read(input.fd, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR && !StopSignals::stopped())
                continue;
            if (got < 0 && !StopSignals::stopped()) {
                failUsage(QStringLiteral("cannot read the capture '%1': %2")
                              .arg(source, QString::fromLocal8Bit(std::strerror(errno))));
                return int(ExitBadInput);
            }
            if (got <= 0)
                break;
            scanner.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
            drain();
            if (output.failed() || StopSignals::stopped())
                break;
        }
        scanner.finish();
        drain();
        return output.finish() ? int(ExitOk) : int(ExitBadInput);
    });
}

} // namespace rvf::cli
