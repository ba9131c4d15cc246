/*
 * Turns decoded receiver sentences into output: one JSON object a line, gathered in a buffer that
 * print flushes, and optionally one CSV file for each message layout in a chosen directory.
 * DecodedOutput::add appends the JSON line for every sentence and, for one that read without error
 * and without a bad checksum, a row through CsvFiles, which opens a layout's file on its first
 * row. The CSV files are QSaveFile, so a file already at the path is replaced only when finish
 * commits. The first CSV failure is kept and stops later adds. StopSignals turns SIGINT and
 * SIGTERM into a flag and a byte on a pipe.
 */
#include "DecodedLines.h"

#include "CliCommon.h"
#include "FieldCodec.h"
#include "FileReplace.h"
#include "JsonRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace rvf::cli {

namespace {

// Text and finite numbers become JSON values; every other kind, and NaN or infinity, which JSON
// cannot carry, become null.
void appendValue(std::string &out, const FieldValue &value)
{
    if (value.kind == FieldValue::Kind::Text)
        appendJsonString(out, value.text);
    else if (value.kind == FieldValue::Kind::Number && std::isfinite(value.number))
        appendNumber(out, value.number);
    else
        out += "null";
}

// The object is left open so the caller may add "repeats" to it; each caller closes it with '}'.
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

// Each repetition becomes an array of member objects in member order, so values.repeats[r] must
// hold one value for each member of the group.
void appendRepeats(std::string &out, const LayoutEntry &group, const EntryValues &values)
{
    out += "\"repeats\":[";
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
    // Indexed by the checksum state's numeric value, so the state's order must stay ok, bad,
    // missing.
    static constexpr const char *checksums[] = {"ok", "bad", "missing"};
    out += "{\"title\":";
    appendJsonString(out, layout.title);
    out += ",\"checksum\":\"";
    out += checksums[static_cast<int>(read.checksum)];
    out += "\",\"fields\":[";
    bool first = true;
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        // A group that has a counter is written inside its counter's object and not at its own
        // place in the entries.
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
        // Example: entries [count, group] with count's group index 1 give
        // {"id":"count",...,"value":2,"repeats":[[...],[...]]}, and the group entry itself adds
        // nothing more.
        if (entry.element.kind == ElementKind::Counter && entry.group >= 0) {
            const auto group = static_cast<std::size_t>(entry.group);
            out.push_back(',');
            appendRepeats(out, layout.entries[group], read.values[group]);
        }
        out.push_back('}');
    }
    out += "]}\n";
}


} // namespace

// The CSV file of one message: a row of element ids, then a row of values
// for each sentence of it that read with a checksum that is not wrong. A
// group takes its size's repetitions as columns ID.1, ID.2, ... in the order
// of the sentence; a counted group without a size takes kUnsizedRows.
class CsvFile {
public:
    // Columns given to an unsized counted group; repetitions past this number are left out of the
    // CSV and reported by cut.
    static constexpr std::size_t kUnsizedRows = 32;

    // Only a reference to the layout is held, so the layout must outlive this file.
    CsvFile(const SentenceLayout &layout, const QString &path) : layout_(layout), file_(path) {}

    // The header is built in the same entry order as row's cells, so each value lands under its
    // id; the optional result is the reason the file could not be opened or written.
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
                // A counter's column is followed at once by its group's columns, matching where
                // row writes the group's cells.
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
        auto cell = [&](const FieldValue &value) {
            if (!first)
                line.push_back(',');
            first = false;
            // Any other kind, and a non-finite number, leaves the cell empty so the row keeps the
            // header's column count.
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
        // Until commit succeeds, a file already at the path is left as it was.
        if (!file_.commit())
            return file_.errorString();
        return std::nullopt;
    }

    QString path() const { return file_.fileName(); }

private:
    static std::size_t columnsOf(const LayoutEntry &group)
    {
        // Example: repeat 3 gives each member the columns ID.1 to ID.3; repeat 0 gives 32 of them.
        return group.repeat > 0 ? group.repeat : kUnsizedRows;
    }

    template <class Column>
    static void groupColumns(const LayoutEntry &group, Column &column)
    {
        // Columns run repetition by repetition: members a and b with two repetitions give a.1,
        // b.1, a.2, b.2.
        for (std::size_t r = 1; r <= columnsOf(group); ++r)
            for (const SentenceElement &member : group.members)
                column(member.id + "." + std::to_string(r));
    }

    template <class Cell>
    void groupCells(const LayoutEntry &group, const EntryValues &values, Cell &cell)
    {
        // An empty value, so repetitions the sentence did not send become empty cells.
        static const FieldValue none;
        const std::size_t rows = columnsOf(group);
        // Once set, cut_ stays true for the file; the rows beyond the columns are dropped from the
        // CSV.
        cut_ = cut_ || values.repeats.size() > rows;
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t m = 0; m < group.members.size(); ++m)
                cell(r < values.repeats.size() ? values.repeats[r][m].value : none);
    }

    static void appendCell(std::string &out, std::string_view text)
    {
        // Text with a comma, quote, CR or LF is wrapped in quotes with each quote doubled; for
        // example a"b,c becomes "a""b,c".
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
        // A short write counts as a failure, with the file's error text as the reason.
        if (file_.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
            return file_.errorString();
        return std::nullopt;
    }

    const SentenceLayout &layout_;
    QSaveFile file_;
    bool cut_ = false;
};

namespace {

// A title as a file name: characters no file system takes become "_".
QString csvName(const std::string &title)
{
    // Each byte is mapped on its own as a Latin-1 character; for example "A/B" gives "A_B.csv",
    // and "" or ".." gets a leading underscore, giving "_.csv" or "_...csv".
    QString name;
    for (char ch : title) {
        const auto c = static_cast<unsigned char>(ch);
        name += c < 0x20 || std::strchr("/\\:*?\"<>|", ch) ? QChar('_') : QChar(c);
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name.prepend('_');
    return name + QStringLiteral(".csv");
}

} // namespace

CsvFiles::CsvFiles(QString dir) : dir_(std::move(dir)) {}
CsvFiles::~CsvFiles() = default;

std::optional<QString> CsvFiles::row(const SentenceLayout &layout, const MessageValues &values)
{
    // Files are keyed by the layout's address, so two layouts with the same title still get
    // separate files.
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
        // A file that fails to open is not kept, so a later row for the same layout would try to
        // open it again.
        if (auto why = file->open())
            return QStringLiteral("cannot write '%1': %2").arg(file->path(), *why);
        found = files_.emplace(&layout, std::move(file)).first;
    }
    if (auto why = found->second->row(values))
        return QStringLiteral("cannot write '%1': %2").arg(found->second->path(), *why);
    return std::nullopt;
}

std::optional<QString> CsvFiles::commit()
{
    // A cut file is only warned about and is still committed; the first file that fails to commit
    // ends the loop, leaving files after it uncommitted.
    for (const auto &[layout, file] : files_) {
        if (file->cut())
            failUsage(QStringLiteral("'%1' holds the first %2 repetitions of a group; the JSON lines have them all")
                          .arg(file->path())
                          .arg(CsvFile::kUnsizedRows));
        if (auto why = file->commit())
            return QStringLiteral("cannot write '%1': %2").arg(file->path(), *why);
    }
    return std::nullopt;
}

std::string_view withoutLineEnd(std::string_view bytes)
{
    // Removes any run of CR and LF at the end; for example "…*3A\r\n" becomes "…*3A".
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.remove_suffix(1);
    return bytes;
}

void appendDecodedLine(std::string &out, const SentenceLayout *layout, std::string_view bytes, const ReadSentence *read)
{
    // Without a layout or a reading, the raw bytes are written as "unknown", so a sentence that
    // matched no message still appears in the output.
    if (!layout || !read) {
        out += "{\"unknown\":";
        appendJsonString(out, withoutLineEnd(bytes));
        out += "}\n";
    } else if (read->error) {
        out += "{\"title\":";
        appendJsonString(out, layout->title);
        out += ",\"error\":";
        appendJsonString(out, read->error->text());
        out += "}\n";
    } else {
        appendDecoded(out, *layout, *read);
    }
}

DecodedOutput::DecodedOutput(std::optional<QString> csvDir) : csvDir_(std::move(csvDir)) {}

// Without a CSV directory there is nothing to prepare; otherwise the directory is created here, so
// a bad path is reported before any sentence is handled.
bool DecodedOutput::prepare()
{
    if (!csvDir_)
        return true;
    if (!makeDirectory(*csvDir_))
        return false;
    csv_.emplace(*csvDir_);
    return true;
}

void DecodedOutput::add(const SentenceLayout *layout, std::string_view bytes, const ReadSentence *read)
{
    // After the first CSV failure nothing more is recorded, JSON included, and finish reports that
    // failure.
    if (failure_)
        return;
    appendDecodedLine(lines_, layout, bytes, read);
    // A missing checksum still gives a CSV row; only a bad one is left out.
    if (csv_ && layout && read && !read->error && read->checksum != ChecksumState::Bad)
        failure_ = csv_->row(*layout, read->values);
}

void DecodedOutput::print()
{
    writeOut(lines_);
    // Flushed here so each batch reaches a reader on a pipe at once.
    std::fflush(stdout);
    lines_.clear();
}

bool DecodedOutput::finish()
{
    // The buffered JSON lines are printed even when the CSV side has failed.
    print();
    if (!failure_ && csv_)
        failure_ = csv_->commit();
    if (failure_)
        failUsage(*failure_);
    return !failure_;
}

namespace {

// State shared with the signal handler: a flag it may set, and the pipe's write end, or -1 when
// there is none.
volatile std::sig_atomic_t stopRequested = 0;
int stopWake = -1;

// Only sets the flag and writes one byte; the pipe is non-blocking, so a full pipe cannot stall
// the handler.
void onStopSignal(int)
{
    stopRequested = 1;
    if (stopWake >= 0) {
        const char byte = 1;
        // The result is ignored; a failed write only means no wake-up, while the flag is still
        // set.
        [[maybe_unused]] const ssize_t ignored = ::write(stopWake, &byte, 1);
    }
}

} // namespace

// The actions that were in place before construction, put back by the destructor.
struct StopSignals::Saved {
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

StopSignals::StopSignals() : saved_(std::make_unique<Saved>())
{
    // If the pipe cannot be made, the handlers are still installed and only the flag reports a
    // stop.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0)
        stopWake = pipe_[1];
    // Cleared so a stop seen by an earlier instance does not carry over.
    stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a waiting read returns
    // The previous actions are saved so the destructor can restore them.
    sigaction(SIGINT, &action, &saved_->interrupt);
    sigaction(SIGTERM, &action, &saved_->terminate);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &saved_->interrupt, nullptr);
    sigaction(SIGTERM, &saved_->terminate, nullptr);
    // The handlers are restored and stopWake cleared before the pipe is closed, so no handler
    // writes to a closed descriptor.
    stopWake = -1;
    for (int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
}

// Reads the flag the handler sets; it stays set for the rest of this object's life.
bool StopSignals::stopped() { return stopRequested != 0; }

} // namespace rvf::cli
