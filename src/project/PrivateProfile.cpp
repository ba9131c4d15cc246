#include "PrivateProfile.h"

#include "FileReplace.h"
#include "PathRules.h"

#include <QFileInfo>
#include <vector>

namespace rvf {
namespace {

struct Line {
    qsizetype start;      // first byte of the line
    qsizetype contentEnd; // end of its text (before CR LF / LF)
    qsizetype end;        // after its line end
};

std::vector<Line> splitLines(const QByteArray &bytes)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        qsizetype contentEnd = lf < 0 ? bytes.size() : lf;
        if (contentEnd > start && bytes.at(contentEnd - 1) == '\r')
            --contentEnd;
        lines.push_back({start, contentEnd, end});
        start = end;
    }
    return lines;
}

QByteArray content(const QByteArray &bytes, const Line &line)
{
    return bytes.mid(line.start, line.contentEnd - line.start);
}

bool sameName(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The section a line opens, or nullopt.
std::optional<QByteArray> sectionName(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    if (!trimmed.startsWith('['))
        return std::nullopt;
    qsizetype close = trimmed.indexOf(']');
    if (close < 0)
        close = trimmed.size();
    return trimmed.mid(1, close - 1).trimmed();
}

// The key of a "key=value" line (not a comment), or nullopt.
std::optional<QByteArray> keyName(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith(';'))
        return std::nullopt;
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    return text.left(equals).trimmed();
}

struct Found {
    std::optional<std::size_t> section; // index of the section's header line
    std::optional<std::size_t> key;     // index of the key's line
    std::size_t lastInSection = 0;      // last non-blank line of the section
};

Found find(const QByteArray &bytes, const std::vector<Line> &lines, const QByteArray &section, const QByteArray &key)
{
    Found found;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QByteArray text = content(bytes, lines[i]);
        if (auto name = sectionName(text)) {
            if (inside)
                break; // the first matching section is the one that counts
            if (sameName(*name, section)) {
                inside = true;
                found.section = i;
                found.lastInSection = i;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!text.trimmed().isEmpty())
            found.lastInSection = i;
        if (auto name = keyName(text); name && sameName(*name, key)) {
            found.key = i;
            break;
        }
    }
    return found;
}

// What completes the file's last line before something is added behind it: a
// file that ends in a bare CR needs only the LF (anything added after the CR
// would run on in the same line).
QByteArray missingLineEnd(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.endsWith('\n'))
        return {};
    return bytes.endsWith('\r') ? QByteArray("\n") : QByteArray("\r\n");
}

} // namespace

std::optional<QByteArray> PrivateProfile::readFrom(const QByteArray &bytes, const QByteArray &section,
                                                   const QByteArray &key)
{
    const std::vector<Line> lines = splitLines(bytes);
    const Found found = find(bytes, lines, section, key);
    if (!found.key)
        return std::nullopt;
    const QByteArray text = content(bytes, lines[*found.key]);
    QByteArray value = text.mid(text.indexOf('=') + 1).trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

QByteArray PrivateProfile::writeTo(const QByteArray &bytes, const QByteArray &section, const QByteArray &key,
                                   const QByteArray &value)
{
    const std::vector<Line> lines = splitLines(bytes);
    const Found found = find(bytes, lines, section, key);
    const QByteArray entry = key + '=' + value;
    QByteArray out = bytes;
    if (found.key) {
        const Line &line = lines[*found.key];
        out.replace(line.start, line.contentEnd - line.start, entry);
        return out;
    }
    if (found.section) {
        const Line &last = lines[found.lastInSection];
        QByteArray insert = entry + "\r\n";
        if (last.end == bytes.size()) // the section's last line may end the file without LF
            insert.prepend(missingLineEnd(bytes));
        out.insert(last.end, insert);
        return out;
    }
    out += missingLineEnd(out);
    out += '[' + section + "]\r\n" + entry + "\r\n";
    return out;
}

std::optional<QByteArray> PrivateProfile::read(const QString &path, const QByteArray &section, const QByteArray &key)
{
    const auto bytes = readInputFile(resolvePath(path));
    if (!bytes)
        return std::nullopt;
    return readFrom(QByteArray::fromStdString(*bytes), section, key);
}

bool PrivateProfile::write(const QString &path, const QByteArray &section, const QByteArray &key,
                           const QByteArray &value)
{
    const QString resolved = resolvePath(path);
    QByteArray bytes;
    // A file that is there but cannot be read is not replaced: its other
    // content would be lost.
    if (QFileInfo::exists(resolved)) {
        const auto existing = readInputFile(resolved);
        if (!existing)
            return false;
        bytes = QByteArray::fromStdString(*existing);
    }
    const QByteArray out = writeTo(bytes, section, key, value);
    return !replaceFile(resolved, std::string_view(out.constData(), static_cast<std::size_t>(out.size())));
}

} // namespace rvf
