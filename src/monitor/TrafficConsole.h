#pragma once
// The traffic console: every line that crossed the line to and from the
// receiver, newest last, with its time, direction and checksum mark. Lines
// arrive at any rate; the model shows them in batches (flush, about twenty
// times a second), never one view update per line, and keeps only the newest
// `capacity` lines, counting the ones it dropped.

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace rvf {

enum class TrafficDirection : std::uint8_t { Received, Sent };
enum class ChecksumMark : std::uint8_t { Ok, Bad, None };

struct TrafficLine {
    qint64 time = 0; // milliseconds since the epoch
    TrafficDirection direction = TrafficDirection::Received;
    ChecksumMark checksum = ChecksumMark::None;
    std::string bytes; // as it crossed the line, line end included
    std::string title; // "RIVAZ,FIX" for one of the project's messages, "GPGGA" for another sentence; empty for noise
};

// The title of any sentence: from behind its "$" to its first comma or "*".
std::string sentenceTitle(std::string_view sentence);

class TrafficConsole : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { TimeColumn, DirectionColumn, ChecksumColumn, TextColumn, ColumnCount };
    enum Role {
        TitleRole = Qt::UserRole + 1, // the line's title, for filtering
        BytesRole,                    // the raw bytes (QByteArray)
        ChecksumRole,                 // a ChecksumMark as int
        DirectionRole,                // a TrafficDirection as int
    };
    static constexpr std::size_t kDefaultCapacity = 10000;

    explicit TrafficConsole(std::size_t capacity = kDefaultCapacity, QObject *parent = nullptr);

    // Takes a line; it shows at the next flush.
    void append(TrafficLine line);
    // Shows what arrived since the last flush, unless paused.
    void flush();
    // While paused the shown lines stay still; what arrives waits (the newest
    // `capacity` of it) and shows on resume.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void clear();
    // Hexadecimal bytes instead of text (non-printable bytes as \xHH).
    void setHexView(bool hex);
    bool hexView() const { return hex_; }

    std::size_t capacity() const { return capacity_; }
    // Lines dropped, shown or waiting, because newer ones took their place.
    std::uint64_t dropped() const { return dropped_; }
    std::size_t waiting() const { return pending_.size(); }
    const TrafficLine &line(int row) const { return lines_.at(static_cast<std::size_t>(row)); }

    // The bytes received, as they came, of the lines kept: a log that
    // `rvfutil decode` reads back. False and the reason when it cannot be
    // written (the file is replaced atomically).
    bool saveLog(const QString &path, QString *error = nullptr) const;

    // The line as the console shows it.
    static QString timeText(qint64 time);
    QString text(const TrafficLine &line) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After a flush that showed or dropped lines, and after clear().
    void changed();

private:
    std::size_t capacity_;
    std::deque<TrafficLine> lines_;
    std::deque<TrafficLine> pending_;
    std::uint64_t dropped_ = 0;
    bool paused_ = false;
    bool hex_ = false;
};

} // namespace rvf
