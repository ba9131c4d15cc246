/*
 * Runs a serial or network link on its own worker thread. Callers on other threads only set
 * requests under mutex_ (listen, port, rate, lend, queued writes), bump generation_ and wake the
 * thread. The thread compares generation_ with what it last saw to decide whether to close or open
 * the link. Incoming bytes are gathered into batches and emitted through received; inFlight_
 * counts batches that have not been served yet, which limits how far the thread runs ahead.
 * Signals are emitted from the worker thread.
 */
#include "LinkListener.h"

#include <QDateTime>
#include <QThread>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rvf {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes are handed over at most this long after they came, in pieces of at
// most kBatchBytes: a few hundred signals a second however fast the line.
constexpr auto kBatchAge = std::chrono::milliseconds(10);
constexpr std::size_t kBatchBytes = 64 * 1024;
// Pieces handed over and not yet served; while there are more, bytes gather
// here (the line is read on all the same, so the port never overflows).
constexpr int kMostInFlight = 8;
// What may gather while the other thread serves nothing; beyond it bytes are
// let go and counted, so that memory stays bounded.
constexpr std::size_t kMostGathered = 8 * 1024 * 1024;
// A single read takes at most 16 KiB, so a batch reaches kBatchBytes after about four full reads.
constexpr std::size_t kReadSize = 16 * 1024;

// Wall-clock milliseconds are used for the timestamps handed out; batch age and retry times use
// the steady clock instead.
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

QString LinkListener::reasonOf(PortOpenResult result)
{
    switch (result) {
    case PortOpenResult::PermissionDenied: return tr("permission denied");
    case PortOpenResult::NotFound: return tr("it is not there");
    case PortOpenResult::BadAddress: return tr("it is not a network address (tcp://HOST:PORT)");
    case PortOpenResult::ConnectionRefused: return tr("the connection was refused");
    case PortOpenResult::HostNotFound: return tr("its host is not known");
    // The timeout is shown in whole seconds, using integer division.
    case PortOpenResult::TimedOut: return tr("no connection came about within %1 seconds").arg(kConnectTimeoutMs / 1000);
    default: return tr("it does not open");
    }
}

LinkListener::LinkListener(LinkFactory makeLink, QObject *parent) : QObject(parent), makeLink_(std::move(makeLink))
{
    // A piece served makes room for the next.
    connect(this, &LinkListener::received, this, [this] { --inFlight_; }, Qt::QueuedConnection);
    // The thread starts here and runs until the destructor; makeLink_ is already set by this
    // point.
    thread_.reset(QThread::create([this] { run(); }));
    thread_->start();
}

// Setting quit_ under the mutex makes the waiting thread see it. wait() returns once run() has
// left its loop, which can take up to one read slice.
LinkListener::~LinkListener()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_->wait();
}

// Bumping generation_ makes the thread act even when port and rate are unchanged, so opening again
// retries at once.
void LinkListener::open(const QString &port, int baudRate)
{
    {
        std::lock_guard lock(mutex_);
        listen_ = true;
        port_ = port;
        baudRate_ = baudRate;
        ++generation_;
    }
    wake_.notify_all();
}

void LinkListener::close()
{
    {
        std::lock_guard lock(mutex_);
        listen_ = false;
        ++generation_;
    }
    wake_.notify_all();
}

// lendAsked_ makes the thread emit lentOut once, after it has closed the link.
void LinkListener::lend()
{
    {
        std::lock_guard lock(mutex_);
        lent_ = true;
        lendAsked_ = true;
        ++generation_;
    }
    wake_.notify_all();
}

// listen_ is left as it was, so listening resumes only if it was on before.
void LinkListener::takeBack()
{
    {
        std::lock_guard lock(mutex_);
        lent_ = false;
        ++generation_;
    }
    wake_.notify_all();
}

// The bytes are sent on the thread's next pass. Without an open link, written reports them as not
// sent.
void LinkListener::write(const QByteArray &bytes, quint64 id)
{
    {
        std::lock_guard lock(mutex_);
        outgoing_.push_back(Outgoing{bytes, id});
    }
    wake_.notify_all();
}

void LinkListener::run()
{
    std::unique_ptr<ByteLink> link;
    QString openPort; // of `link`
    int openRate = 0;
    // The generation last acted on.
    std::uint64_t seen = 0;
    std::optional<Clock::time_point> retryAt;
    State state = State::Closed;
    QString stateText;
    std::string batch;
    Clock::time_point batchStart{};
    qint64 batchTime = 0;
    std::vector<char> buffer(kReadSize);

    // Repeats of the same state and text are not emitted.
    const auto report = [&](State s, const QString &text) {
        if (s == state && text == stateText)
            return;
        state = s;
        stateText = text;
        emit stateChanged(s, text);
    };
    const auto handOver = [&] {
        if (batch.empty())
            return;
        // Counted before the emit so that the queued decrement can never come first.
        ++inFlight_;
        emit received(QByteArray(batch.data(), static_cast<qsizetype>(batch.size())), batchTime);
        batch.clear();
    };
    const auto closeLink = [&] {
        handOver();
        if (link)
            link->close();
        link.reset();
    };
    // A failed read or write closes the link and sets a retry time; a port that disappears is
    // shown as Lost, not Waiting.
    const auto lose = [&] {
        closeLink();
        retryAt = Clock::now() + std::chrono::milliseconds(kRetryMs);
        report(State::Lost, tr("%1 went away; listening again when it comes back.").arg(openPort));
    };

    for (;;) {
        bool listen = false, lent = false, lendAsked = false;
        QString port;
        int rate = 0;
        std::uint64_t generation = 0;
        std::deque<Outgoing> toWrite;
        {
            std::unique_lock lock(mutex_);
            // With a link open there is no sleep here; the read's timeout below paces the loop
            // instead.
            if (!link) {
                // Nothing to read: sleep until asked something, or until the next try.
                const auto asked = [&] { return quit_ || generation_ != seen || !outgoing_.empty(); };
                const bool wanted = listen_ && !lent_;
                if (!wanted)
                    wake_.wait(lock, asked);
                else if (retryAt)
                    wake_.wait_until(lock, *retryAt, asked);
            }
            if (quit_)
                break;
            listen = listen_;
            lent = lent_;
            // Exchanging the flag emits lentOut once for each lend() call.
            lendAsked = std::exchange(lendAsked_, false);
            port = port_;
            rate = baudRate_;
            generation = generation_;
            // The swap takes every pending write and leaves the shared queue empty.
            toWrite.swap(outgoing_);
        }
        const bool wanted = listen && !lent;
        if (generation != seen) {
            seen = generation;
            // A link already open on the same port and rate is kept, so a repeated open() does not
            // drop bytes.
            if (link && (!wanted || port != openPort || rate != openRate))
                closeLink();
            if (!wanted)
                report(listen ? State::Lent : State::Closed,
                       listen ? tr("%1 is lent to a transfer; listening again after it.").arg(port)
                              : tr("Not listening."));
            retryAt.reset(); // a new request is tried at once
            if (lendAsked)
                emit lentOut();
        }
        if (wanted && !link && (!retryAt || Clock::now() >= *retryAt)) {
            link = makeLink_();
            const PortOpenResult opened = link ? link->open(port) : PortOpenResult::Failed;
            // A port that opens but refuses the baud rate counts as a failure and is retried like
            // any other.
            if (opened == PortOpenResult::Opened && link->setBaudRate(rate)) {
                openPort = port;
                openRate = rate;
                retryAt.reset();
                report(State::Listening, tr("Listening on %1 at %2 baud.").arg(port).arg(rate));
            } else {
                const QString reason =
                    opened == PortOpenResult::Opened ? tr("it does not take %1 baud").arg(rate) : reasonOf(opened);
                const QString detail = link ? link->faultDetail() : QString();
                link.reset();
                retryAt = Clock::now() + std::chrono::milliseconds(kRetryMs);
                emit openFailed(opened, reason, detail);
                // A port that went away stays "gone" until it is back.
                if (state != State::Lost || port != openPort)
                    report(State::Waiting, tr("Cannot open %1: %2; trying again every second.").arg(port, reason));
            }
        }
        for (const Outgoing &out : toWrite) {
            // What came before the write is handed over first, so that an
            // answer is never taken for one that arrived before the question.
            handOver();
            const bool ok = link && link->write(out.bytes.constData(), static_cast<int>(out.bytes.size()));
            emit written(out.bytes, out.id, nowMs(), ok);
            if (link && !ok)
                lose();
        }
        if (!link)
            continue;
        // The read waits at most kReadSliceMs; a negative result means the link failed.
        const int got = link->read(buffer.data(), static_cast<int>(buffer.size()), kReadSliceMs);
        if (got < 0) {
            lose();
            continue;
        }
        const auto now = Clock::now();
        if (got > 0) {
            if (batch.empty())
                batchStart = now;
            batch.append(buffer.data(), static_cast<std::size_t>(got));
            batchTime = nowMs();
        }
        if (batch.empty())
            continue;
        // A batch is due when a read comes back empty, when it is kBatchAge old, or when it
        // reaches kBatchBytes.
        const bool due = got == 0 || now - batchStart >= kBatchAge || batch.size() >= kBatchBytes;
        // While eight batches are unserved, bytes keep gathering instead of being emitted.
        if (due && inFlight_.load() < kMostInFlight) {
            handOver();
        } else if (batch.size() > kMostGathered) {
            dropped_ += batch.size();
            batch.clear();
        }
    }
    if (link)
        link->close();
}

} // namespace rvf
