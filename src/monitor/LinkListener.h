#pragma once
// The monitor's port, on a thread of its own: opened through the link
// factory (a serial device or whatever else the factory makes of the port's
// name), read continuously, written between reads, tried again every second
// while it is not there, and given up while a transfer borrows it. It tells
// the thread that made it everything by queued signals; nothing here waits
// for that thread.

#include "Link.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class QThread;

namespace rvf {

class LinkListener : public QObject {
    Q_OBJECT

public:
    enum class State {
        Closed,    // not asked to listen
        Waiting,   // the port does not open (yet); tried again every second
        Listening, // open, read continuously
        Lost,      // it went away while open; tried again every second
        Lent,      // closed for a transfer until taken back
    };
    Q_ENUM(State)

    // How often a port that is not there is tried again.
    static constexpr int kRetryMs = 1000;
    // How long one read waits for bytes; a write waits at most this long.
    static constexpr int kReadSliceMs = 20;

    explicit LinkListener(LinkFactory makeLink, QObject *parent = nullptr);
    // Ends the thread; the port is closed.
    ~LinkListener() override;
    LinkListener(const LinkListener &) = delete;
    LinkListener &operator=(const LinkListener &) = delete;

    // Listens to `port` at `baudRate` (again, when either changed).
    void open(const QString &port, int baudRate);
    void close();
    // Closes the port for a transfer (lentOut says when it is closed) and
    // keeps it closed until takeBack.
    void lend();
    void takeBack();
    // Sends `bytes` with the next chance; `written` tells the outcome, with `id`.
    void write(const QByteArray &bytes, quint64 id);

    // Why a port did not open, in a few words.
    static QString reasonOf(PortOpenResult result);

    // Bytes let go because the thread that takes them fell far behind
    // (megabytes): 0 unless that thread stopped serving its events.
    std::uint64_t bytesDropped() const { return dropped_.load(); }

signals:
    // Bytes as they came off the line, gathered for a few milliseconds;
    // `time` (ms since the epoch) when the last of them arrived.
    void received(const QByteArray &bytes, qint64 time);
    // `ok`: the bytes went to the port at `time`; false: the port was not open
    // or failed meanwhile.
    void written(const QByteArray &bytes, quint64 id, qint64 time, bool ok);
    void stateChanged(LinkListener::State state, const QString &text);
    // After lend(): the port is closed, a transfer may open it.
    void lentOut();
    // An attempt to open the port failed: why in a few words, and the
    // system's own wording when it has one (`result` Opened: the rate was
    // refused).
    void openFailed(PortOpenResult result, const QString &reason, const QString &detail);

private:
    struct Outgoing {
        QByteArray bytes;
        quint64 id = 0;
    };
    void run();

    LinkFactory makeLink_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // What the thread is asked to do, under mutex_.
    bool quit_ = false;
    bool listen_ = false;
    bool lent_ = false;
    bool lendAsked_ = false; // lentOut is owed
    QString port_;
    int baudRate_ = 0;
    std::uint64_t generation_ = 0; // changes with every request above
    std::deque<Outgoing> outgoing_;

    std::atomic<int> inFlight_{0}; // `received` signals not yet served
    std::atomic<std::uint64_t> dropped_{0};
    std::unique_ptr<QThread> thread_; // a QThread: a serial port needs its event dispatcher
};

} // namespace rvf
