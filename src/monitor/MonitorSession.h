#pragma once
// Watching a live receiver: the port is read on a thread of its own
// (LinkListener), what it hears comes to this object's thread by queued
// signals, is cut into sentences and read by the project's messages
// (MonitorDecoder) into the traffic console and the decoded messages, which
// show it about twenty times a second. What is sent goes into the console
// too. When the port goes away the session says so and listens again when it
// comes back, keeping the console. It lends the port to a transfer and takes
// it back. Query asks the receiver for one sentence of a message; Send sets an
// input message and waits for its acknowledgment.

#include "DecodedMessagesModel.h"
#include "LinkListener.h"
#include "MessageCommands.h"
#include "MonitorDecoder.h"
#include "TrafficConsole.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rvf {

// A message of the project as the monitor knows it: how its sentences read,
// and how it is queried and set.
struct MonitoredMessage {
    SentenceLayout layout;
    MessageCommands commands;
};
std::vector<MonitoredMessage> monitoredMessages(const std::vector<const MessageDef *> &messages);

// One query or setting and how it ended.
struct ReceiverExchange {
    enum class Kind { Query, Setting };
    enum class Outcome {
        Answered,     // a query: one sentence of the message came (`read` holds it)
        Acknowledged, // a setting: the acknowledgment came
        Refused,      // a setting: the non-acknowledgment came
        Unconfirmed,  // a setting of a message that has no confirmation texts: sent, nothing to wait for
        NoAnswer,     // nothing within the time-out
        Interrupted,  // the port closed, went away or was lent before an answer
    };
    Kind kind = Kind::Query;
    Outcome outcome = Outcome::NoAnswer;
    std::string title;  // the message's stored title
    std::string sent;   // the sentence sent, line end included
    std::string answer; // the sentence that answered, as it came
    ReadSentence read;  // a query's answer read by the message's definition
    int timeoutMs = 0;  // how long an answer was waited for
    QString reason;     // Interrupted: the port's state

    // One line for people.
    QString text() const;
};

class MonitorSession : public QObject {
    Q_OBJECT

public:
    using State = LinkListener::State;

    // The models show what arrived this often, when something did.
    static constexpr int kFlushIntervalMs = 50;
    // What the receiver is given to answer a query or a setting, on top of
    // the line time of what is on its way (LineTime.h).
    static constexpr int kAnswerAllowanceMs = 1000;

    explicit MonitorSession(LinkFactory makeLink = PortLink::factory(), QObject *parent = nullptr);
    ~MonitorSession() override;

    // The project's messages (the project changed). A query or setting
    // waiting for its answer goes on.
    void setMessages(std::vector<MonitoredMessage> messages);
    const MonitoredMessage *message(std::string_view title) const;

    // Listens to `port` at `baudRate`; a port that does not open is tried
    // again every second (the state says why).
    void open(const QString &port, int baudRate);
    void close();
    // A transfer takes the port: it is closed (portLent says when) and stays
    // closed until takePortBack. The console and the models are kept.
    void lendPort();
    void takePortBack();

    State state() const { return state_; }
    QString stateText() const { return stateText_; }
    QString port() const { return port_; }
    // Why the port did not open the last time it was tried.
    PortOpenResult openFailure() const { return openFailure_; }
    QString openFailureReason() const { return openFailureReason_; }
    QString openFailureDetail() const { return openFailureDetail_; }
    int baudRate() const { return baudRate_; }

    TrafficConsole &console() { return console_; }
    DecodedMessagesModel &messages() { return messages_; }
    MonitorDecoder &decoder() { return decoder_; }
    // Every unit received, after the models (rvfutil prints them).
    void setUnitObserver(MonitorDecoder::UnitObserver observer) { unitObserver_ = std::move(observer); }

    // Sends the message's query; exchangeFinished tells the answer. False,
    // and why in `why`, when nothing was sent: not listening, another
    // exchange waits, no such message.
    bool query(std::string_view title, QString *why = nullptr);
    // Sends the setting of an input message: its set command with its
    // constants and `values` (sample values when none) and waits for the
    // acknowledgment or non-acknowledgment.
    bool sendSetting(std::string_view title, const std::optional<MessageValues> &values = std::nullopt,
                     QString *why = nullptr);
    bool exchanging() const { return exchange_.has_value(); }
    // How long the answer to `sent` is waited for at the current rate: the
    // allowance after the line time of the question, of the rest of a
    // sentence the receiver may have begun, and of the answer.
    int answerTimeoutMs(std::size_t sentBytes, std::size_t answerBytes) const;

    // Shows what arrived since the last time now (the timer does it
    // otherwise).
    void flush();

signals:
    void stateChanged(LinkListener::State state, const QString &text);
    // After lendPort: the port is closed; the transfer may open it.
    void portLent();
    void exchangeFinished(const ReceiverExchange &exchange);
    // Bytes as they came off the line, after they were decoded.
    void received(const QByteArray &bytes, qint64 time);
    // The models showed new lines.
    void flushed();

private:
    struct Pending {
        ReceiverExchange exchange;
        MessageCommands commands;
        quint64 id = 0;
        bool written = false;
    };
    bool startExchange(ReceiverExchange::Kind kind, const MonitoredMessage &message, std::string sentence,
                       std::size_t answerBytes, QString *why);
    void onReceived(const QByteArray &bytes, qint64 time);
    void onWritten(const QByteArray &bytes, quint64 id, qint64 time, bool ok);
    void onStateChanged(State state, const QString &text);
    void onUnit(const ScannedUnit &unit, const ReadSentence *read);
    void finishExchange(ReceiverExchange::Outcome outcome);

    TrafficConsole console_;
    DecodedMessagesModel messages_;
    MonitorDecoder decoder_{console_, messages_};
    MonitorDecoder::UnitObserver unitObserver_;
    std::vector<MonitoredMessage> messagesList_;
    std::size_t longestOutput_ = 0; // the longest sample sentence of an output message

    State state_ = State::Closed;
    QString stateText_;
    QString port_;
    int baudRate_ = 0;
    PortOpenResult openFailure_ = PortOpenResult::Opened;
    QString openFailureReason_;
    QString openFailureDetail_;
    bool dirty_ = false;
    QTimer flushTimer_;

    std::optional<Pending> exchange_;
    quint64 nextId_ = 0;
    QTimer answerTimer_;

    // Last: its thread ends before anything it reports to goes.
    LinkListener listener_;
};

} // namespace rvf
