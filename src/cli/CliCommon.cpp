/*
 * Output helpers and argument checks shared by the rvfutil commands. Output is written byte for
 * byte with fwrite to standard output or standard error, and every error line starts with
 * "rvfutil: ". Each check (parseCommandLine, namedMessages, makeDirectory, portFrom) prints its
 * own failure line before returning an empty or false result, so a caller only has to turn that
 * result into its exit code.
 */
#include "CliCommon.h"

#include "Cli.h"
#include "Project.h"
#include "TcpLink.h"

#include <QDir>
#include <QFile>
#include <cstdio>

namespace rvf::cli {

void writeOut(const QByteArray &bytes)
{
    // The explicit byte count lets embedded NUL bytes through; nothing is flushed here, so
    // standard output keeps buffering until a caller flushes it or the program exits.
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

void writeOut(const std::string &bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void writeErr(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}

// The whole line is built first and written in one call, so it reaches standard error as a single
// piece.
void failUsage(const QString &text) { writeErr("rvfutil: " + text.toLocal8Bit() + "\n"); }

std::optional<int> parseCommandLine(QCommandLineParser &parser, const QStringList &arguments,
                                    const QString &description,
                                    const std::vector<std::pair<QString, QString>> &positionals,
                                    std::size_t optional)
{
    parser.setApplicationDescription(description);
    // The returned option is kept so that isSet can later tell whether help was asked for.
    const QCommandLineOption help = parser.addHelpOption();
    for (const auto &[name, text] : positionals)
        parser.addPositionalArgument(name, text);
    // A parse failure, such as an unknown option or an option missing its value, is reported
    // before help is looked at, so "--help --bogus" gives ExitBadInput rather than help.
    if (!parser.parse(arguments)) {
        failUsage(parser.errorText());
        return ExitBadInput;
    }
    if (parser.isSet(help)) {
        writeOut(parser.helpText().toLocal8Bit());
        return ExitOk;
    }
    // Example: positionals {project, output} with optional = 1 give least 1 and most 2; three
    // arguments print "rvfutil build expects 1 to 2 argument(s), got 3; see --help".
    const qsizetype given = parser.positionalArguments().size();
    const auto most = static_cast<qsizetype>(positionals.size());
    const auto least = most - static_cast<qsizetype>(optional);
    if (given < least || given > most) {
        const QString expected = least == most ? QString::number(most) : QStringLiteral("%1 to %2").arg(least).arg(most);
        failUsage(QStringLiteral("%1 expects %2 argument(s), got %3; see --help")
                      .arg(arguments.value(0), expected)
                      .arg(given));
        return ExitBadInput;
    }
    // nullopt tells the caller to go on and read its options and positionals from the parser.
    return std::nullopt;
}

std::optional<std::vector<const MessageDef *>> namedMessages(const Project &project, const QStringList &titles)
{
    std::vector<const MessageDef *> chosen;
    for (const QString &title : titles) {
        // Titles are matched as Latin-1 bytes; toLatin1 turns any character outside Latin-1 into
        // '?'.
        const QByteArray bytes = title.toLatin1();
        const MessageEntry *found =
            project.findMessage(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // The first missing title ends the search; titles are otherwise taken in the order given,
        // and a title given twice yields its definition twice.
        if (!found) {
            failUsage(QStringLiteral("the project has no message titled '%1'").arg(title));
            return std::nullopt;
        }
        // The pointers refer into the project, so they stay usable only while the project lives
        // and its messages are left unchanged.
        chosen.push_back(&found->def);
    }
    return chosen;
}

bool makeDirectory(const QString &dir)
{
    // mkpath on the directory itself creates it with any missing parents, and also succeeds when
    // it already exists.
    if (QDir(dir).mkpath(QStringLiteral(".")))
        return true;
    failUsage(QStringLiteral("could not create the directory '%1'").arg(dir));
    return false;
}

QCommandLineOption portOption()
{
    return QCommandLineOption(QStringLiteral("port"),
                              QStringLiteral("The serial port (a name 'rvfutil ports' lists), or tcp://HOST:PORT for a "
                                             "receiver behind a serial-to-network adapter."),
                              QStringLiteral("P"));
}

QCommandLineOption baudOption()
{
    // The default is kept as text, so parser.value gives "115200" when --baud is absent; turning
    // it into a number is left to the command.
    return QCommandLineOption(QStringLiteral("baud"), QStringLiteral("The rate to use (default 115200)."),
                              QStringLiteral("N"), QStringLiteral("115200"));
}

std::optional<QString> portFrom(const QCommandLineParser &parser)
{
    if (!parser.isSet(QStringLiteral("port"))) {
        failUsage(QStringLiteral("--port P is needed; see --help"));
        return std::nullopt;
    }
    const QString port = parser.value(QStringLiteral("port"));
    // Only a value that reads as a network port is checked for a usable address; a serial port
    // name is passed on as given.
    if (isNetworkPort(port) && !networkAddressOf(port)) {
        failUsage(QStringLiteral("--port %1 is not a network address: write it as tcp://HOST:PORT, PORT from 1 to 65535")
                      .arg(port));
        return std::nullopt;
    }
    return port;
}

// encodeName gives the path in the local 8-bit file-name encoding.
std::string nativePath(const QString &path) { return QFile::encodeName(path).toStdString(); }

QByteArray warningLines(const WarningLog &log)
{
    QByteArray out;
    // An empty log gives an empty array, not a lone line feed.
    for (const std::string &line : log.lines()) {
        out.append(line.data(), static_cast<qsizetype>(line.size()));
        out.append('\n');
    }
    return out;
}

} // namespace rvf::cli
