// rvfutil sample and decode: the sentences the receiver sends for a
// project's messages, made from sample values, and captured output read back
// into values, one JSON object a line (and CSV files by title).

#include "Cli.h"
#include "CliCommon.h"
#include "FileAccess.h"
#include "FileReplace.h"
#include "FieldCodec.h"
#include "JsonRecords.h"
#include "Project.h"
#include "SampleValues.h"
#include "Sentence.h"
#include "SentenceScanner.h"
#include "Unattended.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace rvf::cli {
namespace {

// A single static object is used both to register the option and to read its values.
// QCommandLineParser matches an option by its names, so both uses must describe the same option.
const QCommandLineOption &messageOption()
{
    static const QCommandLineOption option(QStringLiteral("message"),
                                           QStringLiteral("Only the message with this stored title (repeatable)."),
                                           QStringLiteral("TITLE"));
    return option;
}

// The messages named by --message, in that order, or nullopt (and the line
// on standard error) when one is not in the project.
std::optional<std::vector<const MessageDef *>> namedMessages(const Project &project, const QStringList &titles)
{
    std::vector<const MessageDef *> chosen;
    for (const QString &title : titles) {
        // Titles are looked up by their Latin-1 bytes. Results keep the order given on the command
        // line, and a title named twice is chosen twice.
        const QByteArray bytes = title.toLatin1();
        const MessageEntry *found =
            project.findMessage(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!found) {
            failUsage(QStringLiteral("the project has no message titled '%1'").arg(title));
            return std::nullopt;
        }
        // The stored pointer refers into the project's own entry, so it is valid only while the
        // project lives.
        chosen.push_back(&found->def);
    }
    return chosen;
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
        // Without --message, only messages lacking the Input flag are sampled. Named titles bypass
        // that filter, which is how input messages can be printed.
        if (titles.isEmpty()) {
            for (const MessageDef *message : project.messageDefs())
                if (!message->has(MessageFlags::Input))
                    chosen.push_back(message);
        } else if (auto named = namedMessages(project, titles)) {
            chosen = std::move(*named);
        } else {
            // The explicit int keeps every return in this lambda the same type, so the lambda's
            // return type can be deduced.
            return int(ExitBadInput);
        }
        bool leftOut = false;
        for (const MessageDef *message : chosen) {
            const SentenceLayout layout = layoutOf(*message);
            // A layout that is not complete cannot be rendered. It is reported with its sampleLine
            // text, skipped, and remembered for the exit status.
            if (!layout.complete()) {
                failUsage(QStringLiteral("%1 is left out: %2")
                              .arg(QString::fromLatin1(message->title()), QString::fromLatin1(sampleLine(layout))));
                leftOut = true;
                continue;
            }
            writeOut(renderSentence(layout, sampleValues(layout)));
        }
        // A left-out message and an unlinked parameter both give ExitCheckFailed, even when every
        // chosen sentence was printed.
        return leftOut || !project.allParametersLinked() ? int(ExitCheckFailed) : int(ExitOk);
    });
}

namespace {

// File-scope flag set by the handler and polled by decode. sig_atomic_t is the type the C++
// standard lets a signal handler write.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

// While decoding, Ctrl+C or a termination ends the input as its end would:
// what arrived is decoded and the CSV files are written.
class InterruptAsEnd {
public:
    InterruptAsEnd()
    {
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        // SA_RESTART is left out, so a read blocked at the moment of the signal fails with EINTR.
        // The decode loop sees interrupted set and ends the input instead of retrying.
        action.sa_flags = 0; // no restart: a waiting read returns
        // The previous actions are kept so the destructor can put them back once decoding ends.
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~InterruptAsEnd()
    {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    InterruptAsEnd(const InterruptAsEnd &) = delete;
    InterruptAsEnd &operator=(const InterruptAsEnd &) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// JSON has no NaN or infinity, so a non-finite number, like any value that is neither text nor
// number, is written as null.
void appendValue(std::string &out, const FieldValue &value)
{
    if (value.kind == FieldValue::Kind::Text)
        appendJsonString(out, value.text);
    else if (value.kind == FieldValue::Kind::Number && std::isfinite(value.number))
        appendNumber(out, value.number);
    else
        out += "null";
}

// The object is left open on purpose. Each caller appends the closing brace, so that a counter can
// add its group's "repeats" inside its own object first.
void appendField(std::string &out, const SentenceElement &element, const std::string &id, const ElementValue &value)
{
    out += "{\"id\":";
    appendJsonString(out, id);
    out += ",\"name\":";
    appendJsonString(out, element.name);
    out += ",\"text\":";
    appendJsonString(out, value.sent);
    out += ",\"value\":";
    appendValue(out, value.value);
}

void appendRepeats(std::string &out, const LayoutEntry &group, const EntryValues &values)
{
    out += "\"repeats\":[";
    // Each repetition becomes one array of member objects. Two repeats of members A and B give
    // [[{A},{B}],[{A},{B}]].
    for (std::size_t r = 0; r < values.repeats.size(); ++r) {
        out += r ? ",[" : "[";
        for (std::size_t m = 0; m < group.members.size(); ++m) {
            if (m)
                out.push_back(',');
            appendField(out, group.members[m], group.members[m].id, values.repeats[r][m]);
            out.push_back('}');
        }
        out.push_back(']');
    }
    out.push_back(']');
}

// {"title":…,"checksum":…,"fields":[…]}: a counter carries its group's rows
// as "repeats"; a group without a counter is {"repeats":[…]} in its place.
void appendDecoded(std::string &out, const SentenceLayout &layout, const ReadSentence &read)
{
    // Indexed by the integer value of read.checksum, so these strings must stay in the order of
    // ChecksumState's values.
    static constexpr const char *checksums[] = {"ok", "bad", "missing"};
    out += "{\"title\":";
    appendJsonString(out, layout.title);
    out += ",\"checksum\":\"";
    out += checksums[static_cast<int>(read.checksum)];
    out += "\",\"fields\":[";
    bool first = true;
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        // A counted group is written inside its counter's object (see below), not at its own
        // position.
        if (entry.isGroup() && entry.counter >= 0)
            continue; // with its counter
        if (!first)
            out.push_back(',');
        first = false;
        if (entry.isGroup()) {
            out.push_back('{');
            appendRepeats(out, entry, read.values[i]);
            out.push_back('}');
            continue;
        }
        appendField(out, entry.element, entry.element.id, read.values[i].element);
        // The counter's object gets its group's rows before the closing brace. The values come
        // from the group's own index, not from i.
        if (entry.element.kind == ElementKind::Counter && entry.group >= 0) {
            const auto group = static_cast<std::size_t>(entry.group);
            out.push_back(',');
            appendRepeats(out, layout.entries[group], read.values[group]);
        }
        out.push_back('}');
    }
    out += "]}\n";
}

// Removes any run of trailing CR and LF bytes, so both "x\r\n" and "x\n" appear as "x" in an
// unknown line.
std::string_view withoutLineEnd(std::string_view bytes)
{
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.remove_suffix(1);
    return bytes;
}

// The CSV file of one message: a row of element ids, then a row of values
// for each sentence of it that read with a checksum that is not wrong. A
// group takes its size's repetitions as columns ID.1, ID.2, ... in the order
// of the sentence; a counted group without a size takes kUnsizedRows.
class CsvFile {
public:
    // Column budget for a counted group whose layout gives no fixed repeat count. Later
    // repetitions are dropped from the CSV and flagged through cut().
    static constexpr std::size_t kUnsizedRows = 32;

    CsvFile(const SentenceLayout &layout, const QString &path) : layout_(layout), file_(path) {}

    // The header must list columns in exactly the order row() writes cells. Both walk the entries
    // the same way and put a counter's group right after the counter.
    std::optional<QString> open()
    {
        if (auto why = openForReplacing(file_))
            return why;
        std::string header;
        bool first = true;
        auto column = [&](const std::string &name) {
            if (!first)
                header.push_back(',');
            first = false;
            appendCell(header, name);
        };
        for (std::size_t i = 0; i < layout_.entries.size(); ++i) {
            const LayoutEntry &entry = layout_.entries[i];
            if (!entry.isGroup()) {
                column(entry.element.id);
                if (entry.element.kind == ElementKind::Counter && entry.group >= 0)
                    groupColumns(layout_.entries[static_cast<std::size_t>(entry.group)], column);
            } else if (entry.counter < 0) {
                groupColumns(entry, column);
            }
        }
        header += "\r\n";
        return write(header);
    }

    // Whether rows of a group were beyond its columns.
    bool cut() const { return cut_; }

    std::optional<QString> row(const MessageValues &values)
    {
        std::string line;
        bool first = true;
        // A non-finite number or a value of another kind leaves the cell empty, keeping the column
        // count.
        auto cell = [&](const FieldValue &value) {
            if (!first)
                line.push_back(',');
            first = false;
            if (value.kind == FieldValue::Kind::Text)
                appendCell(line, value.text);
            else if (value.kind == FieldValue::Kind::Number && std::isfinite(value.number))
                appendNumber(line, value.number);
        };
        for (std::size_t i = 0; i < layout_.entries.size(); ++i) {
            const LayoutEntry &entry = layout_.entries[i];
            if (!entry.isGroup()) {
                cell(values[i].element.value);
                if (entry.element.kind == ElementKind::Counter && entry.group >= 0) {
                    const auto group = static_cast<std::size_t>(entry.group);
                    groupCells(layout_.entries[group], values[group], cell);
                }
            } else if (entry.counter < 0) {
                groupCells(entry, values[i], cell);
            }
        }
        line += "\r\n";
        return write(line);
    }

    std::optional<QString> commit()
    {
        if (!file_.commit())
            return file_.errorString();
        return std::nullopt;
    }

    QString path() const { return file_.fileName(); }

private:
    // repeat above zero is the group's fixed size; zero means unsized, which falls back to
    // kUnsizedRows.
    static std::size_t columnsOf(const LayoutEntry &group)
    {
        return group.repeat > 0 ? group.repeat : kUnsizedRows;
    }

    template <class Column>
    static void groupColumns(const LayoutEntry &group, Column &column)
    {
        // Columns run repetition by repetition. A group of size 2 with members A and B gives
        // A.1,B.1,A.2,B.2.
        for (std::size_t r = 1; r <= columnsOf(group); ++r)
            for (const SentenceElement &member : group.members)
                column(member.id + "." + std::to_string(r));
    }

    template <class Cell>
    void groupCells(const LayoutEntry &group, const EntryValues &values, Cell &cell)
    {
        // Repetitions missing from a short sentence are filled with a default FieldValue, so every
        // row has as many cells as the header.
        static const FieldValue none;
        const std::size_t rows = columnsOf(group);
        // The flag is sticky across rows. Repetitions beyond rows are simply not written.
        cut_ = cut_ || values.repeats.size() > rows;
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t m = 0; m < group.members.size(); ++m)
                cell(r < values.repeats.size() ? values.repeats[r][m].value : none);
    }

    // Text with a comma, quote, CR or LF is wrapped in quotes, and each inner quote is doubled, so
    // a"b becomes "a""b".
    static void appendCell(std::string &out, std::string_view text)
    {
        if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
            out += text;
            return;
        }
        out.push_back('"');
        for (char c : text) {
            if (c == '"')
                out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }

    std::optional<QString> write(const std::string &bytes)
    {
        // A short write counts as a failure just as an error does. The reason comes from the
        // file's errorString.
        if (file_.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
            return file_.errorString();
        return std::nullopt;
    }

    // Held by reference. The layout must outlive this object, which holds because decode builds
    // the catalog that owns the layouts before the CSV files.
    const SentenceLayout &layout_;
    QSaveFile file_;
    bool cut_ = false;
};

// A title as a file name: characters no file system takes become "_".
QString csvName(const std::string &title)
{
    QString name;
    for (char ch : title) {
        const auto c = static_cast<unsigned char>(ch);
        // Control bytes and the listed characters become "_". Other bytes, 0x80 and above
        // included, are taken as Latin-1 characters.
        name += c < 0x20 || std::strchr("/\\:*?\"<>|", ch) ? QChar('_') : QChar(c);
    }
    // An empty or dot-only title would be no usable name. For example, "." becomes "_." and then
    // "_..csv".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name.prepend('_');
    return name + QStringLiteral(".csv");
}

class CsvFiles {
public:
    explicit CsvFiles(QString dir) : dir_(std::move(dir)) {}

    std::optional<QString> row(const SentenceLayout &layout, const MessageValues &values)
    {
        // Keyed by the layout's address, so each message layout gets exactly one file, created on
        // its first row.
        auto found = files_.find(&layout);
        if (found == files_.end()) {
            QString name = csvName(layout.title);
            // Titles that differ only where a file name cannot tell them apart.
            for (int n = 2; std::any_of(files_.begin(), files_.end(), [&](const auto &f) {
                     return QFileInfo(f.second->path()).fileName() == name;
                 });
                 ++n)
                name = csvName(layout.title).chopped(4) + QStringLiteral("~%1.csv").arg(n);
            auto file = std::make_unique<CsvFile>(layout, QDir(dir_).filePath(name));
            // A file that fails to open is not stored, and the error stops decoding in the caller.
            if (auto why = file->open())
                return QStringLiteral("cannot write '%1': %2").arg(file->path(), *why);
            found = files_.emplace(&layout, std::move(file)).first;
        }
        if (auto why = found->second->row(values))
            return QStringLiteral("cannot write '%1': %2").arg(found->second->path(), *why);
        return std::nullopt;
    }

    std::optional<QString> commit()
    {
        for (const auto &[layout, file] : files_) {
            if (file->cut())
                failUsage(QStringLiteral("'%1' holds the first %2 repetitions of a group; the JSON lines have them all")
                              .arg(file->path())
                              .arg(CsvFile::kUnsizedRows));
            // Stops at the first failed commit. Files not yet reached stay uncommitted, so their
            // targets are left as they were.
            if (auto why = file->commit())
                return QStringLiteral("cannot write '%1': %2").arg(file->path(), *why);
        }
        return std::nullopt;
    }

private:
    QString dir_;
    std::map<const SentenceLayout *, std::unique_ptr<CsvFile>> files_;
};

// Closes a file descriptor the command opened (not standard input).
struct InputFile {
    // Defaults to no descriptor and not owned. Standard input is never marked owned, so it is
    // never closed here.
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
    // A missing second positional argument reads as "-", meaning standard input.
    const QString source = positional.value(1, QStringLiteral("-"));
    return openProjectFor(positional.at(0), [&](Project &project, UnattendedPrompter &, WarningLog &log) {
        writeErr(warningLines(log));
        std::vector<SentenceLayout> layouts;
        for (const MessageDef *message : project.messageDefs())
            layouts.push_back(layoutOf(*message));
        // The catalog owns the layouts that the scanned units and the CSV files point at. It is
        // declared before csvFiles so that it is destroyed after them.
        const SentenceCatalog catalog(std::move(layouts));

        std::optional<CsvFiles> csvFiles;
        if (parser.isSet(csv)) {
            const QString dir = parser.value(csv);
            // mkpath(".") creates the directory and any missing parents, and succeeds when it
            // already exists.
            if (!QDir(dir).mkpath(QStringLiteral("."))) {
                failUsage(QStringLiteral("could not create the directory '%1'").arg(dir));
                return int(ExitBadInput);
            }
            csvFiles.emplace(dir);
        }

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

        // Handlers are installed only after the input is opened. The flag is cleared afterwards
        // because it is file-scope and may still be set from an earlier decode in the same
        // process.
        const InterruptAsEnd interruptAsEnd;
        interrupted = 0;
        SentenceScanner scanner(catalog);
        ReadSentence read;
        std::string out;
        std::optional<QString> failure;
        // Takes every complete unit the scanner holds, builds their lines in one buffer, then
        // writes and flushes once, so a reader at the other end of a pipe sees each chunk's lines
        // at once.
        auto drain = [&] {
            ScannedUnit unit;
            // Once a CSV row has failed, no further units are taken from the scanner.
            while (!failure && scanner.next(unit)) {
                if (!unit.layout) {
                    out += "{\"unknown\":";
                    appendJsonString(out, withoutLineEnd(unit.bytes));
                    out += "}\n";
                    continue;
                }
                if (!readSentence(*unit.layout, unit.bytes, read)) {
                    out += "{\"title\":";
                    appendJsonString(out, unit.layout->title);
                    out += ",\"error\":";
                    // Uses the reader's own error text when one exists, otherwise a fixed
                    // fallback.
                    appendJsonString(out, read.error ? read.error->text() : std::string("does not read"));
                    out += "}\n";
                    continue;
                }
                appendDecoded(out, *unit.layout, read);
                // A sentence with a bad checksum still gets its JSON line but no CSV row; an ok or
                // missing checksum gets both.
                if (csvFiles && read.checksum != ChecksumState::Bad)
                    failure = csvFiles->row(*unit.layout, read.values);
            }
            writeOut(out);
            std::fflush(stdout);
            out.clear();
        };

        // Input is read in pieces of 64 KiB. The scanner keeps partial sentences between feeds.
        std::vector<char> chunk(1 << 16);
        for (;;) {
            const ssize_t got = ::read(input.fd, chunk.data(), chunk.size());
            // An interrupted read with no signal flag set is retried. With the flag set, both the
            // EINTR case and any other read error fall through to the break, like end of input.
            if (got < 0 && errno == EINTR && !interrupted)
                continue;
            if (got < 0 && !interrupted) {
                failUsage(QStringLiteral("cannot read the capture '%1': %2")
                              .arg(source, QString::fromLocal8Bit(std::strerror(errno))));
                return int(ExitBadInput);
            }
            // A zero return is end of file, and a negative one here can only follow an interrupt.
            if (got <= 0)
                break;
            scanner.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
            drain();
            if (failure || interrupted)
                break;
        }
        // Runs after a normal end, an interrupt or a CSV failure alike, so bytes still held by the
        // scanner are reported before returning.
        scanner.finish();
        drain();
        // CSV files are committed only when nothing failed. On failure they are dropped
        // uncommitted, and files already in DIR keep their contents.
        if (!failure && csvFiles)
            failure = csvFiles->commit();
        if (failure) {
            failUsage(*failure);
            return int(ExitBadInput);
        }
        return int(ExitOk);
    });
}

} // namespace rvf::cli
