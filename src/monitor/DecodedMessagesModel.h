#pragma once
// One row per message seen on the line: how often, how fast, when last, how
// many checksum and reading errors, and whether it matches the project. A
// sentence whose title is the project's but which does not read against its
// definition is marked with the reason: the sign that the receiver holds other
// definitions than the project. Other sentences are counted and shown raw.

#include "Sentence.h"
#include "SentenceLayout.h"

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rvf {

class SentenceCatalog;

struct MessageActivity {
    std::string title;
    const SentenceLayout *layout = nullptr; // the project's message, or none
    std::shared_ptr<const SentenceCatalog> catalog; // holds `layout`
    std::uint64_t count = 0;
    std::uint64_t checksumErrors = 0;
    std::uint64_t readErrors = 0;
    qint64 lastSeen = 0;
    std::deque<qint64> recent; // arrival times of the last sentences, for the rate
    std::string lastBytes;     // the last sentence as it came
    ReadSentence last;         // its values, for the project's messages
    std::string problem;       // why the last sentence did not read; empty when it did

    // Sentences a second over the recent arrivals; 0 before two.
    double rate() const;
};

class DecodedMessagesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        TitleColumn, CountColumn, RateColumn, LastSeenColumn, ChecksumErrorsColumn, ReadErrorsColumn,
        StatusColumn, ColumnCount,
    };
    enum Role {
        ProblemRole = Qt::UserRole + 1, // true: the row does not match the project
        InProjectRole,                  // true: one of the project's messages
    };

    explicit DecodedMessagesModel(QObject *parent = nullptr);

    // A sentence of the project's message `layout` of `catalog` (read into
    // `read`), or another sentence (`layout` none, `read` none).
    void record(std::string_view sentence, const std::shared_ptr<const SentenceCatalog> &catalog,
                const SentenceLayout *layout, const ReadSentence *read, qint64 time);
    // Shows what was recorded since the last flush: new rows, changed rows.
    void flush();
    // Forgets every row.
    void clear();

    const MessageActivity *activity(int row) const;
    int rowOf(std::string_view title) const;

    static QString statusText(const MessageActivity &activity);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // Rows showed new values (after a flush).
    void rowsUpdated(int first, int last);

private:
    std::vector<MessageActivity> rows_;
    std::map<std::string, std::size_t, std::less<>> byTitle_;
    std::size_t shownRows_ = 0;
    int firstChanged_ = -1;
    int lastChanged_ = -1;
};

} // namespace rvf
