/*
 * Runs a monitor session. The listener's signals arrive queued on this object's thread: onReceived
 * feeds the decoder and arms the flush timer, and flush pushes what the decoder gathered into the
 * models. Queries and settings run as one Pending exchange at a time. startExchange writes it
 * under a fresh id, onWritten matches that id and starts the single-shot answer timer, and onUnit
 * compares later sentences with the expected answer. finishExchange ends the exchange on an
 * answer, a time-out or a state change.
 */
#include "MonitorSession.h"

#include "Checksum.h"
#include "LineTime.h"
#include "Ports.h"
#include "SampleValues.h"
#include "SentenceChecksum.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

namespace rvf {

namespace {

QString latin1(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Strings are looked up under the translation context ReceiverExchange, since that struct is not a
// QObject and has no tr of its own.
QString tx(const char *text)
{
    return QCoreApplication::translate("ReceiverExchange", text);
}

// The body of a text sentence whose checksum is right ("RIVAZ,ACK,CFG"), or none.
std::optional<std::string_view> checkedBody(std::string_view sentence)
{
    // The body is everything between the first byte and the last '*', e.g. in "$RIVAZ,ACK,CFG*hh"
    // the star is at 14, giving substr(1, 13), which is "RIVAZ,ACK,CFG".
    if (textChecksum(sentence) != TextChecksum::Ok)
        return std::nullopt;
    const std::size_t star = sentence.rfind('*');
    return sentence.substr(1, star - 1);
}

// "$" and "*hh" CR LF around a body.
constexpr std::size_t kFraming = 6;

} // namespace

// One entry per definition, in the given order; each pointer is dereferenced.
std::vector<MonitoredMessage> monitoredMessages(const std::vector<const MessageDef *> &messages)
{
    std::vector<MonitoredMessage> out;
    out.reserve(messages.size());
    for (const MessageDef *message : messages)
        out.push_back(MonitoredMessage{layoutOf(*message), commandsOf(*message)});
    return out;
}

QString ReceiverExchange::text() const
{
    // Each outcome gets its own sentence; answers are shown through readableSentence, and NoAnswer
    // reports the time-out that was waited.
    const QString what = (kind == Kind::Query ? tx("the query of %1") : tx("the setting of %1")).arg(latin1(title));
    switch (outcome) {
    case Outcome::Answered: return tx("The receiver answered %1.").arg(what);
    case Outcome::Acknowledged:
        return tx("The receiver took %1: %2").arg(what, QString::fromLatin1(readableSentence(answer)));
    case Outcome::Refused:
        return tx("The receiver refused %1: %2").arg(what, QString::fromLatin1(readableSentence(answer)));
    case Outcome::Unconfirmed: return tx("Sent %1; the message asks for no confirmation.").arg(what);
    case Outcome::NoAnswer: return tx("No answer to %1 within %2 ms.").arg(what).arg(timeoutMs);
    case Outcome::Interrupted: return tx("No answer to %1: %2").arg(what, reason);
    }
    return {};
}

MonitorSession::MonitorSession(LinkFactory makeLink, QObject *parent)
    : QObject(parent), listener_(std::move(makeLink))
{
    // Queued connections because the listener emits from its own thread; the slots then run on
    // this object's thread, in turn with the timers.
    connect(&listener_, &LinkListener::received, this, &MonitorSession::onReceived, Qt::QueuedConnection);
    connect(&listener_, &LinkListener::written, this, &MonitorSession::onWritten, Qt::QueuedConnection);
    connect(&listener_, &LinkListener::stateChanged, this, &MonitorSession::onStateChanged, Qt::QueuedConnection);
    connect(&listener_, &LinkListener::lentOut, this, &MonitorSession::portLent, Qt::QueuedConnection);
    connect(
        &listener_, &LinkListener::openFailed, this,
        [this](PortOpenResult result, const QString &reason, const QString &detail) {
            openFailure_ = result;
            openFailureReason_ = reason;
            openFailureDetail_ = detail;
        },
        Qt::QueuedConnection);
    decoder_.setObserver([this](const ScannedUnit &unit, const ReadSentence *read) { onUnit(unit, read); });

    flushTimer_.setInterval(kFlushIntervalMs);
    // The timer runs only while data keeps coming: a tick with something new flushes, the first
    // quiet tick stops it, and onReceived or onWritten starts it again.
    connect(&flushTimer_, &QTimer::timeout, this, [this] {
        if (dirty_)
            flush();
        else
            flushTimer_.stop(); // quiet line: no timer either
    });
    answerTimer_.setSingleShot(true);
    // Fires once per start; finishExchange ignores it when the exchange has already ended.
    connect(&answerTimer_, &QTimer::timeout, this, [this] { finishExchange(ReceiverExchange::Outcome::NoAnswer); });
}

MonitorSession::~MonitorSession() = default;

void MonitorSession::setMessages(std::vector<MonitoredMessage> messages)
{
    messagesList_ = std::move(messages);
    std::vector<SentenceLayout> layouts;
    longestOutput_ = 0;
    // Only complete output messages (layout.input false) count toward longestOutput_, measured by
    // the length of the sentence rendered from their sample values; answerTimeoutMs uses it.
    for (const MonitoredMessage &m : messagesList_) {
        layouts.push_back(m.layout);
        if (!m.layout.input && m.layout.complete())
            longestOutput_ = std::max(longestOutput_, renderSentence(m.layout, sampleValues(m.layout)).size());
    }
    decoder_.setMessages(std::move(layouts));
}

// Linear search by stored title; the first match wins when titles repeat, and the pointer lasts
// until setMessages replaces the list.
const MonitoredMessage *MonitorSession::message(std::string_view title) const
{
    const auto it = std::find_if(messagesList_.begin(), messagesList_.end(),
                                 [title](const MonitoredMessage &m) { return m.layout.title == title; });
    return it == messagesList_.end() ? nullptr : &*it;
}

void MonitorSession::open(const QString &port, int baudRate)
{
    port_ = port;
    baudRate_ = baudRate;
    listener_.open(port, baudRate);
}

void MonitorSession::close() { listener_.close(); }

void MonitorSession::lendPort() { listener_.lend(); }

void MonitorSession::takePortBack() { listener_.takeBack(); }

void MonitorSession::flush()
{
    decoder_.flush();
    dirty_ = false;
    emit flushed();
}

// Each chunk marks the session dirty and starts the flush timer if it is idle; the models show it
// at the next tick or explicit flush.
void MonitorSession::onReceived(const QByteArray &bytes, qint64 time)
{
    decoder_.received(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), time);
    dirty_ = true;
    if (!flushTimer_.isActive())
        flushTimer_.start();
    emit received(bytes, time);
}

void MonitorSession::onWritten(const QByteArray &bytes, quint64 id, qint64 time, bool ok)
{
    // Only bytes that reached the port go into the console. The id check below keeps a write from
    // an earlier, finished exchange from touching the current one.
    if (ok) {
        decoder_.sent(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), time);
        dirty_ = true;
        if (!flushTimer_.isActive())
            flushTimer_.start();
    }
    if (!exchange_ || exchange_->id != id)
        return;
    if (!ok) {
        exchange_->exchange.reason = stateText_;
        finishExchange(ReceiverExchange::Outcome::Interrupted);
        return;
    }
    // A setting whose message has neither an acknowledgment nor a non-acknowledgment text can get
    // no answer, so it ends as soon as the bytes are out.
    if (exchange_->exchange.kind == ReceiverExchange::Kind::Setting && exchange_->commands.ack.empty() &&
        exchange_->commands.nak.empty()) {
        finishExchange(ReceiverExchange::Outcome::Unconfirmed);
        return;
    }
    // The time-out counts from when the bytes left, not from when startExchange queued them; until
    // written is set, onUnit lets incoming sentences pass this exchange by.
    exchange_->written = true;
    answerTimer_.start(exchange_->exchange.timeoutMs);
}

void MonitorSession::onStateChanged(State state, const QString &text)
{
    const State before = state_;
    state_ = state;
    stateText_ = text;
    // Only the step out of Listening ends the input: the partial sentence is pushed out and the
    // models flushed at once, without waiting for the timer.
    if (before == State::Listening && state != State::Listening) {
        // What is left of a sentence will not be completed.
        decoder_.endOfInput(QDateTime::currentMSecsSinceEpoch());
        flush();
    }
    // Any state other than Listening, e.g. Lost or Lent, ends a pending exchange with the state
    // text as its reason.
    if (exchange_ && state != State::Listening) {
        exchange_->exchange.reason = text;
        finishExchange(ReceiverExchange::Outcome::Interrupted);
    }
    emit stateChanged(state, text);
}

void MonitorSession::onUnit(const ScannedUnit &unit, const ReadSentence *read)
{
    // A query is answered only by a sentence read by the message of the same title; a setting only
    // by a sentence with a good checksum whose body equals the ack or nak text exactly. Other
    // sentences leave the exchange waiting.
    if (exchange_ && exchange_->written && unit.kind == ScannedUnit::Kind::Sentence) {
        ReceiverExchange &x = exchange_->exchange;
        if (x.kind == ReceiverExchange::Kind::Query) {
            if (unit.layout && read && unit.layout->title == x.title) {
                x.answer.assign(unit.bytes);
                x.read = *read;
                finishExchange(ReceiverExchange::Outcome::Answered);
            }
        } else if (const auto body = checkedBody(unit.bytes)) {
            const MessageCommands &c = exchange_->commands;
            if (!c.ack.empty() && *body == c.ack) {
                x.answer.assign(unit.bytes);
                finishExchange(ReceiverExchange::Outcome::Acknowledged);
            } else if (!c.nak.empty() && *body == c.nak) {
                x.answer.assign(unit.bytes);
                finishExchange(ReceiverExchange::Outcome::Refused);
            }
        }
    }
    // The observer sees every unit, matched or not, after the exchange check.
    if (unitObserver_)
        unitObserver_(unit, read);
}

int MonitorSession::answerTimeoutMs(std::size_t sentBytes, std::size_t answerBytes) const
{
    // The line time covers the question, a whole sentence the receiver may already be sending and
    // the answer; e.g. 10 sent bytes, 80 for the longest output and 19 answer bytes give 109
    // bytes, whose line time, rounded up to whole milliseconds, is added to the scaled allowance.
    const std::uint64_t onTheLine = sentBytes + std::max<std::uint64_t>(longestOutput_, kLongestTextReply) + answerBytes;
    const auto line = lineTime(onTheLine, baudRate_);
    const auto lineMs = std::chrono::ceil<std::chrono::milliseconds>(line).count();
    return scaledTimeout(kAnswerAllowanceMs) + static_cast<int>(lineMs);
}

bool MonitorSession::query(std::string_view title, QString *why)
{
    const MonitoredMessage *m = message(title);
    if (!m) {
        if (why)
            *why = tr("The project has no message titled %1.").arg(latin1(title));
        return false;
    }
    // The expected answer is the message's sample sentence, or 0 bytes when its layout is
    // incomplete, raised to at least kLongestTextReply.
    const std::size_t answer = m->layout.complete() ? renderSentence(m->layout, sampleValues(m->layout)).size() : 0;
    return startExchange(ReceiverExchange::Kind::Query, *m, sentenceWithChecksum(m->commands.query),
                         std::max<std::size_t>(answer, kLongestTextReply), why);
}

bool MonitorSession::sendSetting(std::string_view title, const std::optional<MessageValues> &values, QString *why)
{
    const MonitoredMessage *m = message(title);
    QString problem;
    // The checks run in order and the first problem found is reported; values, when given, need
    // one entry per layout entry.
    if (!m)
        problem = tr("The project has no message titled %1.").arg(latin1(title));
    else if (!m->layout.input)
        problem = tr("%1 is an output message: there is no setting to send.").arg(latin1(title));
    else if (!m->layout.complete())
        problem = tr("%1 cannot be sent: %2").arg(latin1(title), QString::fromLatin1(sampleLine(m->layout)));
    else if (values && values->size() != m->layout.entries.size())
        problem = tr("The values do not fit the elements of %1.").arg(latin1(title));
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return false;
    }
    // A copy with the set command as head, so the rendered sentence starts with setHead and keeps
    // the message's other elements.
    SentenceLayout layout = m->layout;
    layout.head = m->commands.setHead;
    // The answer is the longer of the ack and nak bodies plus kFraming, e.g. a 13-byte ack and a
    // 9-byte nak give 19 bytes.
    const std::size_t answer = std::max(m->commands.ack.size(), m->commands.nak.size()) + kFraming;
    return startExchange(ReceiverExchange::Kind::Setting, *m,
                         renderSentence(layout, values ? *values : sampleValues(layout)), answer, why);
}

bool MonitorSession::startExchange(ReceiverExchange::Kind kind, const MonitoredMessage &message, std::string sentence,
                                   std::size_t answerBytes, QString *why)
{
    QString problem;
    // Only one exchange at a time, and only while Listening; with no state text a general reason
    // is given.
    if (state_ != State::Listening)
        problem = tr("Not listening: %1").arg(stateText_.isEmpty() ? tr("the port is not open.") : stateText_);
    else if (exchange_)
        problem = tr("Still waiting for the answer to %1.").arg(latin1(exchange_->exchange.title));
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return false;
    }
    Pending pending;
    pending.exchange.kind = kind;
    pending.exchange.title = message.layout.title;
    // The time-out is computed from the sentence's size before the sentence is moved into the
    // exchange.
    pending.exchange.timeoutMs = answerTimeoutMs(sentence.size(), answerBytes);
    pending.exchange.sent = std::move(sentence);
    pending.commands = message.commands;
    // Ids start at 1 and grow with each exchange.
    pending.id = ++nextId_;
    exchange_ = std::move(pending);
    const std::string &sent = exchange_->exchange.sent;
    // exchange_ is set before the write, so the queued written signal finds it.
    listener_.write(QByteArray(sent.data(), static_cast<qsizetype>(sent.size())), exchange_->id);
    return true;
}

void MonitorSession::finishExchange(ReceiverExchange::Outcome outcome)
{
    // Stops the answer timer and clears exchange_ before announcing, so a receiver of
    // exchangeFinished can start the next exchange at once; a second call finds nothing and
    // returns.
    if (!exchange_)
        return;
    answerTimer_.stop();
    ReceiverExchange done = std::move(exchange_->exchange);
    exchange_.reset();
    done.outcome = outcome;
    // Told from the event loop: this may run inside the decoder, which a
    // receiver of the signal must be free to change.
    QMetaObject::invokeMethod(
        this, [this, done = std::move(done)] { emit exchangeFinished(done); }, Qt::QueuedConnection);
}

} // namespace rvf
