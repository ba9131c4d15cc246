// rvfutil commands that work on one definition file at a time.

#include "Cli.h"
#include "CliCommon.h"
#include "DataFileReader.h"
#include "FileReplace.h"
#include "JsonRecords.h"
#include "MessageFileReader.h"
#include "MessageWriter.h"

#include <QJsonDocument>
#include <QSaveFile>

namespace rvf::cli {
namespace {

// Reads the message definition file at its native path, with read warnings going to the context's
// log. On failure it reports the path as typed, plus the reader's reason converted from the local
// 8-bit encoding, and returns the empty result so the caller can return ExitBadInput.
std::optional<std::vector<MessageDef>> readMessagesOrFail(const QString &path, const ReportContext &context)
{
    std::string why;
    auto messages = readMessageFile(nativePath(path), context, &why);
    if (!messages)
        failUsage(QStringLiteral("cannot read the message definition file '%1': %2")
                      .arg(path, QString::fromLocal8Bit(why)));
    return messages;
}

// Fills `dictionary` from the receiver data file. On failure it reports the path as typed with the
// loader's reason and returns false; the caller only has to pick the exit status.
bool loadDictionaryOrFail(const QString &path, DataDictionary &dictionary, const ReportContext &context)
{
    std::string why;
    if (loadDataDictionaryFile(nativePath(path), dictionary, context, &why))
        return true;
    failUsage(QStringLiteral("cannot read the receiver data file '%1': %2").arg(path, QString::fromLocal8Bit(why)));
    return false;
}

void printJson(const QJsonObject &object)
{
    // Indented JSON goes to standard output, which is the only thing the dump commands print
    // there.
    writeOut(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace

// Each command lets parseCommandLine handle the arguments first; a returned status (for --help or
// bad arguments, for example) ends the command with that status before any positional argument is
// read.
int dumpRdf(const QStringList &arguments)
{
    QCommandLineParser parser;
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Loads a receiver data file as a project does and prints\n"
                           "{\"fields\":[...],\"warnings\":[...]}, fields in dictionary order."),
            {{QStringLiteral("FILE"), QStringLiteral("The receiver data file (.rdf).")}}))
        return *exit;
    const QString path = parser.positionalArguments().at(0);

    WarningLog log;
    // Only the data file's name is set, so warnings and faults from loading name that file; the
    // message-file slot stays empty.
    const ReportContext context{&log, {}, nativePath(path)};
    DataDictionary dictionary;
    if (!loadDictionaryOrFail(path, dictionary, context))
        return ExitBadInput;

    QJsonArray fields;
    for (const DataField &field : dictionary)
        fields.append(dataFieldToJson(field));
    // Warnings are part of the same JSON object, so standard output stays one document even when
    // the file had problems.
    printJson(QJsonObject{{"fields", fields}, {"warnings", linesToJson(log.lines())}});
    return ExitOk;
}

int dumpMdf(const QStringList &arguments)
{
    QCommandLineParser parser;
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Reads a message definition file as a project's Open does and prints\n"
                           "{\"messages\":[...],\"warnings\":[...]}, messages in file order."),
            {{QStringLiteral("FILE"), QStringLiteral("The message definition file (.mdf).")}}))
        return *exit;
    const QString path = parser.positionalArguments().at(0);

    WarningLog log;
    // Here the message file's name fills the first slot and the data-file slot stays empty, the
    // reverse of dumpRdf.
    const ReportContext context{&log, nativePath(path), {}};
    const auto messages = readMessagesOrFail(path, context);
    if (!messages)
        return ExitBadInput;

    QJsonArray array;
    for (const MessageDef &message : *messages)
        array.append(messageDefToJson(message));
    printJson(QJsonObject{{"messages", array}, {"warnings", linesToJson(log.lines())}});
    return ExitOk;
}

// Round trip: warnings from reading are kept in the log and printed together with any from
// writing, and OUT changes only when every message was written and committed.
int writeMdf(const QStringList &arguments)
{
    QCommandLineParser parser;
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Reads IN as dump-mdf does and writes every message back to OUT with the\n"
                           "program's writer. Warning lines go to standard output."),
            {{QStringLiteral("IN"), QStringLiteral("The message definition file to read.")},
             {QStringLiteral("OUT"), QStringLiteral("The file to write (replaced as a whole).")}}))
        return *exit;
    const QString in = parser.positionalArguments().at(0);
    const QString out = parser.positionalArguments().at(1);

    WarningLog log;
    ReportContext context{&log, nativePath(in), {}};
    auto messages = readMessagesOrFail(in, context);
    if (!messages)
        return ExitBadInput;

    // The writer's faults name the file being written.
    context.messageFileName = nativePath(out);
    // QSaveFile writes to a temporary file and replaces OUT only on commit, so a failure part way
    // leaves any existing OUT untouched.
    QSaveFile file(out);
    const auto openFailure = openForReplacing(file);
    bool written = !openFailure;
    if (!written) {
        reportError(context, ErrorCode::FileOpening, FileKind::MessageFile);
    } else {
        // Adapts QSaveFile::write to the writer's sink; a negative result (a write error) is
        // reported as 0 bytes written instead of being cast to a huge size.
        const ByteSink sink = [&file](const char *data, std::size_t size) -> std::size_t {
            const qint64 n = file.write(data, static_cast<qint64>(size));
            return n < 0 ? 0 : static_cast<std::size_t>(n);
        };
        std::string text;
        for (MessageDef &message : *messages) {
            writeMessageDef(message, text);
            // The first message that fails to write stops the loop and skips the commit, so the
            // uncommitted file is thrown away.
            if (!writeRenderedText(sink, text, context)) {
                written = false;
                break;
            }
        }
        if (written && !file.commit()) {
            reportError(context, ErrorCode::FileWriting, FileKind::MessageFile);
            written = false;
        }
    }
    // Warnings are printed whether or not the write succeeded, and before the failure line.
    writeOut(warningLines(log));
    if (!written) {
        // When opening failed its own reason is shown; otherwise the failure came from writing or
        // committing, and QSaveFile's error string tells why.
        failUsage(QStringLiteral("could not write '%1': %2").arg(out, openFailure.value_or(file.errorString())));
        return ExitBadInput;
    }
    return ExitOk;
}

int printMdf(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("The receiver data file whose items name the parameters."),
                                        QStringLiteral("RDF"));
    parser.addOption(dataOption);
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Prints the print text of every message of FILE, one after another, without\n"
                           "banners. Parameters are named by the data items of --data. Warning lines go\n"
                           "to standard error."),
            {{QStringLiteral("FILE"), QStringLiteral("The message definition file (.mdf).")}}))
        return *exit;
    // Checked after parsing rather than made required, so --help still works without --data.
    if (!parser.isSet(dataOption)) {
        failUsage(QStringLiteral("print-mdf needs --data RDF; see --help"));
        return ExitBadInput;
    }
    const QString path = parser.positionalArguments().at(0);
    const QString dataPath = parser.value(dataOption);

    WarningLog log;
    const ReportContext context{&log, nativePath(path), nativePath(dataPath)};
    DataDictionary dictionary;
    // The dictionary is loaded before the messages because each item is then linked to its data
    // field by name.
    if (!loadDictionaryOrFail(dataPath, dictionary, context))
        return ExitBadInput;
    auto messages = readMessagesOrFail(path, context);
    if (!messages)
        return ExitBadInput;

    std::string text;
    for (MessageDef &message : *messages) {
        for (int i = 0; i < message.itemCount(); ++i)
            message.item(i).dataField = dictionary.find(message.item(i).name);
        // Each message is rendered and written out at once, so standard output holds only the
        // print texts, one after another.
        printMessageDef(message, text);
        writeOut(text);
    }
    // Warnings go to standard error, after all the texts, so they never mix with the printed
    // definitions.
    writeErr(warningLines(log));
    return ExitOk;
}

} // namespace rvf::cli
