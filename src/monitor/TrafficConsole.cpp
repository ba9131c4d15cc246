/*
 * Buffers receiver traffic lines and presents them as a four-column table model. append collects
 * lines in a pending queue, and flush moves them into the shown lines with one removal and one
 * insertion per call, so views update per batch. Both queues stay within capacity, and each line
 * pushed out is counted in dropped_. While paused, flush does nothing and only the pending queue
 * grows, still capped.
 */
#include "TrafficConsole.h"

#include "SampleValues.h"

#include <QDateTime>
#include <QSaveFile>

namespace rvf {

// Returns the characters after a leading "$" up to the first comma, "*", CR or LF, or to the end:
// for "$GPGGA,1" the stop is at 6, giving the five characters "GPGGA". Input without a leading "$"
// gives an empty title.
std::string sentenceTitle(std::string_view sentence)
{
    if (sentence.empty() || sentence.front() != '$')
        return {};
    const std::size_t end = sentence.find_first_of(",*\r\n", 1);
    return std::string(sentence.substr(1, (end == std::string_view::npos ? sentence.size() : end) - 1));
}

// A capacity of zero becomes one, so the newest line is always kept.
TrafficConsole::TrafficConsole(std::size_t capacity, QObject *parent)
    : QAbstractTableModel(parent), capacity_(capacity == 0 ? 1 : capacity)
{
}

void TrafficConsole::append(TrafficLine line)
{
    pending_.push_back(std::move(line));
    // Dropping from the front keeps the newest lines, so pending_ never exceeds capacity_, which
    // flush relies on.
    if (pending_.size() > capacity_) {
        pending_.pop_front();
        ++dropped_;
    }
}

void TrafficConsole::flush()
{
    if (paused_ || pending_.empty())
        return;
    const std::size_t incoming = pending_.size(); // at most the capacity
    // The oldest shown lines to remove so that the total fits: with capacity 10000, 9990 shown and
    // 20 incoming, excess is 10. Because incoming is at most the capacity, excess never exceeds
    // the shown count.
    const std::size_t excess = lines_.size() + incoming > capacity_ ? lines_.size() + incoming - capacity_ : 0;
    if (excess > 0) {
        // Removal is signalled before insertion, so views see rows 0 to excess-1 go and then the
        // new rows appear at the end.
        beginRemoveRows({}, 0, static_cast<int>(excess) - 1);
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(excess));
        dropped_ += excess;
        endRemoveRows();
    }
    const int first = static_cast<int>(lines_.size());
    beginInsertRows({}, first, first + static_cast<int>(incoming) - 1);
    for (TrafficLine &line : pending_)
        lines_.push_back(std::move(line));
    pending_.clear();
    endInsertRows();
    emit changed();
}

void TrafficConsole::setPaused(bool paused)
{
    // Resuming shows the waiting lines at once rather than at the next periodic flush.
    paused_ = paused;
    if (!paused)
        flush();
}

void TrafficConsole::clear()
{
    // Pending lines and the dropped count are cleared too, so nothing from before the clear shows
    // later.
    beginResetModel();
    lines_.clear();
    pending_.clear();
    dropped_ = 0;
    endResetModel();
    emit changed();
}

void TrafficConsole::setHexView(bool hex)
{
    // Only the text column depends on the flag, so only it is reported as changed, and nothing is
    // emitted when the flag stays the same.
    if (hex_ == hex)
        return;
    hex_ = hex;
    if (!lines_.empty())
        emit dataChanged(index(0, TextColumn), index(static_cast<int>(lines_.size()) - 1, TextColumn));
}

bool TrafficConsole::saveLog(const QString &path, QString *error) const
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    // Only received lines are written, in order, and the loop stops at the first short write.
    // Without a commit, QSaveFile discards its temporary file and the target keeps its old
    // content.
    for (auto it = lines_.begin(); ok && it != lines_.end(); ++it)
        if (it->direction == TrafficDirection::Received)
            ok = file.write(it->bytes.data(), static_cast<qint64>(it->bytes.size())) ==
                 static_cast<qint64>(it->bytes.size());
    ok = ok && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

QString TrafficConsole::timeText(qint64 time)
{
    return QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString TrafficConsole::text(const TrafficLine &line) const
{
    if (!hex_)
        return QString::fromLatin1(readableSentence(line.bytes));
    // Each byte becomes two upper-case digits, high nibble first, with a space before every byte
    // but the first. A byte 0x2A gives "2A", hence three characters reserved per byte.
    static constexpr char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(static_cast<qsizetype>(line.bytes.size() * 3));
    for (char ch : line.bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QLatin1Char(digits[c >> 4]);
        out += QLatin1Char(digits[c & 0x0F]);
    }
    return out;
}

int TrafficConsole::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int TrafficConsole::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficConsole::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(lines_.size()))
        return {};
    const TrafficLine &l = lines_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TimeColumn:
            return timeText(l.time);
        case DirectionColumn:
            return l.direction == TrafficDirection::Received ? QStringLiteral("RX") : QStringLiteral("TX");
        case ChecksumColumn:
            // Lines with no checksum mark show an empty cell.
            return l.checksum == ChecksumMark::Ok ? QStringLiteral("ok")
                   : l.checksum == ChecksumMark::Bad ? QStringLiteral("bad")
                                                     : QString();
        case TextColumn:
            return text(l);
        default:
            return {};
        }
    case TitleRole:
        return QString::fromLatin1(l.title.data(), static_cast<qsizetype>(l.title.size()));
    case BytesRole:
        return QByteArray(l.bytes.data(), static_cast<qsizetype>(l.bytes.size()));
    case ChecksumRole:
        return static_cast<int>(l.checksum);
    case DirectionRole:
        return static_cast<int>(l.direction);
    default:
        return {};
    }
}

QVariant TrafficConsole::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn: return tr("Time");
    case DirectionColumn: return tr("Dir");
    case ChecksumColumn: return tr("Sum");
    case TextColumn: return tr("Sentence");
    default: return {};
    }
}

} // namespace rvf
