/*
 * Keeps one table row per sentence title seen on the line, with its counts, arrival rate, last
 * time, error tallies and match status. record() updates or appends a row in rows_, finds it
 * through byTitle_, and widens the span of changed rows. flush() then makes new rows visible and
 * announces the changed span in one go. Rows appended since the last flush stay hidden from
 * rowCount, activity and rowOf until flush runs, so record and flush are meant to be paired.
 * clear() drops every row.
 */
#include "DecodedMessagesModel.h"

#include "SampleValues.h"
#include "SentenceScanner.h"
#include "SentenceChecksum.h"
#include "TrafficConsole.h"

#include <algorithm>

namespace rvf {

namespace {
// The rate uses only the last 16 arrival times of a row, so it follows recent traffic rather than
// the whole session.
constexpr std::size_t kRateWindow = 16;

QString latin1(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
} // namespace

double MessageActivity::rate() const
{
    // With fewer than two arrivals, or no time between the first and last, there is no interval to
    // divide by, so the rate is 0.
    if (recent.size() < 2 || recent.back() <= recent.front())
        return 0.0;
    // Counts the intervals, not the arrivals: 16 arrivals spread over 1500 ms give 15 * 1000 /
    // 1500 = 10 Hz.
    return static_cast<double>(recent.size() - 1) * 1000.0 / static_cast<double>(recent.back() - recent.front());
}

DecodedMessagesModel::DecodedMessagesModel(QObject *parent) : QAbstractTableModel(parent) {}

void DecodedMessagesModel::record(std::string_view sentence, const std::shared_ptr<const SentenceCatalog> &catalog,
                                  const SentenceLayout *layout, const ReadSentence *read, qint64 time)
{
    // A sentence of the project is keyed by its layout's title, any other by the title taken from
    // its text.
    const std::string title = layout ? layout->title : sentenceTitle(sentence);
    auto it = byTitle_.find(title);
    if (it == byTitle_.end()) {
        // A new row's index is rows_.size() before the push; rows are only ever appended, so the
        // index stored in byTitle_ stays valid until clear().
        it = byTitle_.emplace(title, rows_.size()).first;
        rows_.push_back(MessageActivity{});
        rows_.back().title = title;
    }
    MessageActivity &a = rows_[it->second];
    a.layout = layout;
    // The catalog is kept only alongside a layout, so the layout's owner stays alive for as long
    // as a row points into it.
    a.catalog = layout ? catalog : nullptr;
    ++a.count;
    a.lastSeen = time;
    a.recent.push_back(time);
    if (a.recent.size() > kRateWindow)
        a.recent.pop_front();
    a.lastBytes.assign(sentence);
    // Problem describes only the last sentence, so a good sentence clears an earlier reason.
    a.problem.clear();
    if (layout && read) {
        a.last = *read;
        if (read->checksum == ChecksumState::Bad)
            ++a.checksumErrors;
        if (read->error) {
            ++a.readErrors;
            a.problem = read->error->text();
        }
    } else if (textChecksum(sentence) == TextChecksum::Bad) {
        ++a.checksumErrors; // other sentences' checksums are counted all the same
    }
    const int row = static_cast<int>(it->second);
    // Changes are tracked as one span: recording rows 5 and then 2 gives first 2 and last 5, and
    // rows 3 and 4 are reported as changed too.
    firstChanged_ = firstChanged_ < 0 ? row : std::min(firstChanged_, row);
    lastChanged_ = std::max(lastChanged_, row);
}

void DecodedMessagesModel::flush()
{
    // Rows recorded since the last flush are inserted as one block; shownRows_ changes between
    // begin and end so that views read the new count.
    if (rows_.size() > shownRows_) {
        beginInsertRows({}, static_cast<int>(shownRows_), static_cast<int>(rows_.size()) - 1);
        shownRows_ = rows_.size();
        endInsertRows();
    }
    if (firstChanged_ >= 0) {
        emit dataChanged(index(firstChanged_, 0), index(lastChanged_, ColumnCount - 1));
        emit rowsUpdated(firstChanged_, lastChanged_);
    }
    firstChanged_ = lastChanged_ = -1;
}

void DecodedMessagesModel::clear()
{
    beginResetModel();
    rows_.clear();
    byTitle_.clear();
    shownRows_ = 0;
    firstChanged_ = lastChanged_ = -1;
    endResetModel();
}

const MessageActivity *DecodedMessagesModel::activity(int row) const
{
    // Rows that are recorded but not yet flushed give nullptr, just as rows out of range do.
    return row >= 0 && static_cast<std::size_t>(row) < shownRows_ ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

int DecodedMessagesModel::rowOf(std::string_view title) const
{
    const auto it = byTitle_.find(title);
    // byTitle_ compares with std::less<>, so a string_view is looked up without building a
    // std::string; unflushed rows give -1.
    return it == byTitle_.end() || it->second >= shownRows_ ? -1 : static_cast<int>(it->second);
}

QString DecodedMessagesModel::statusText(const MessageActivity &a)
{
    if (!a.layout)
        return tr("not in the project");
    if (!a.problem.empty())
        return tr("does not match the project: %1").arg(latin1(a.problem));
    return tr("matches the project");
}

int DecodedMessagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shownRows_);
}

int DecodedMessagesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DecodedMessagesModel::data(const QModelIndex &index, int role) const
{
    const MessageActivity *a = activity(index.row());
    if (!index.isValid() || !a)
        return {};
    if (role == ProblemRole)
        return a->layout && !a->problem.empty();
    if (role == InProjectRole)
        return a->layout != nullptr;
    // The numeric columns between the title and the status are right-aligned.
    if (role == Qt::TextAlignmentRole && index.column() > TitleColumn && index.column() < StatusColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case TitleColumn: return latin1(a->title);
    case CountColumn: return QString::number(a->count);
    case RateColumn: return QString::number(a->rate(), 'f', 1);
    case LastSeenColumn: return TrafficConsole::timeText(a->lastSeen);
    case ChecksumErrorsColumn: return QString::number(a->checksumErrors);
    case ReadErrorsColumn: return QString::number(a->readErrors);
    case StatusColumn: return statusText(*a);
    default: return {};
    }
}

QVariant DecodedMessagesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TitleColumn: return tr("Message");
    case CountColumn: return tr("Count");
    case RateColumn: return tr("Rate (Hz)");
    case LastSeenColumn: return tr("Last seen");
    case ChecksumErrorsColumn: return tr("Checksum errors");
    case ReadErrorsColumn: return tr("Read errors");
    case StatusColumn: return tr("Status");
    default: return {};
    }
}

} // namespace rvf
