// rvfutil monitor and query: listening to the receiver and asking it, its
// sentences read by the project's messages as decode reads them.

#include "Cli.h"
#include "CliCommon.h"
#include "DecodedLines.h"
#include "FileReplace.h"
#include "JsonRecords.h"
#include "MonitorSession.h"
#include "Ports.h"
#include "Project.h"
#include "TransferTexts.h"
#include "Unattended.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace rvf::cli {

namespace {

using State = MonitorSession::State;

// Only rates listed in kListeningRates are accepted. A value that is not a number fails toInt and
// gets the same message, which lists every offered rate.
std::optional<int> listeningRateFrom(const QCommandLineParser &parser)
{
    const QString text = parser.value(QStringLiteral("baud"));
    bool ok = false;
    const int rate = text.toInt(&ok);
    if (ok && std::find(std::begin(kListeningRates), std::end(kListeningRates), rate) != std::end(kListeningRates))
        return rate;
    QStringList rates;
    for (int r : kListeningRates)
        rates.append(QString::number(r));
    failUsage(QStringLiteral("the rate %1 is not offered (%2)").arg(text, rates.join(QLatin1Char(' '))));
    return std::nullopt;
}

// Opens the port and serves events until the session listens; false, and
// why on standard error, when the port does not open.
bool startListening(MonitorSession &session, const QString &port, int rate)
{
    // A local event loop runs until the session reaches Listening or Waiting. Only Listening
    // counts as success; Waiting is treated as a port that did not open.
    QEventLoop loop;
    const auto connection = QObject::connect(&session, &MonitorSession::stateChanged, &loop, [&loop](State state) {
        if (state == State::Listening || state == State::Waiting)
            loop.quit();
    });
    session.open(port, rate);
    loop.exec();
    QObject::disconnect(connection);
    if (session.state() == State::Listening)
        return true;
    // The failure text is the session's reason; when linkProblem finds a remedy for the failure
    // kind, the port and the group that owns the port's file, that remedy is added on its own
    // line.
    QString text = QStringLiteral("cannot open the port %1: %2").arg(port, session.openFailureReason());
    const QString remedy = transferTexts::linkProblem(session.openFailure(), port, QFileInfo(port).group(),
                                                      session.openFailureDetail());
    if (!remedy.isEmpty())
        text += QLatin1Char('\n') + remedy;
    failUsage(text);
    return false;
}

// Closes the port and serves events until it is closed: what was read from
// it before is decoded.
void stopListening(MonitorSession &session)
{
    // A closed session would never emit Closed again, so waiting here would block forever.
    if (session.state() == State::Closed)
        return;
    QEventLoop loop;
    QObject::connect(&session, &MonitorSession::stateChanged, &loop, [&loop](State state) {
        if (state == State::Closed)
            loop.quit();
    });
    // close() is followed by event processing until Closed arrives, so the unit observer still
    // sees bytes read before the close.
    session.close();
    loop.exec();
}

} // namespace

// Flow: options are checked, the project is opened, the outputs are prepared, the port is opened,
// events are served until a stop, then the port is closed and the CSV files and the log are
// written.
int monitor(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(portOption());
    parser.addOption(baudOption());
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Stop after N seconds (default: at Ctrl+C or SIGTERM)."),
                                     QStringLiteral("N"));
    const QCommandLineOption logOption(
        QStringLiteral("log"),
        QStringLiteral("Also write the bytes received, as they came, to FILE ('rvfutil decode' reads it)."),
        QStringLiteral("FILE"));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Also write one CSV file per message title into DIR."),
                                 QStringLiteral("DIR"));
    parser.addOptions({seconds, logOption, csv});
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Listens to the receiver on --port at --baud (1200 to 921600) and prints what it\n"
                           "sends as 'rvfutil decode' does, one JSON object a line, until Ctrl+C, SIGTERM or\n"
                           "--seconds. --log FILE keeps the bytes received; --csv DIR writes DIR/TITLE.csv\n"
                           "per message. Both are written when it ends. When the port goes away, standard\n"
                           "error says so and it listens again when the port comes back. Exit status: 0 it\n"
                           "listened, 2 the project was not opened, the port did not open at the start or a\n"
                           "file could not be written."),
            projectArgument()))
        return *exit;
    const auto port = portFrom(parser);
    // The rate is checked only once a port was given; either failure gives status 2 before the
    // project is opened.
    const auto rate = port ? listeningRateFrom(parser) : std::nullopt;
    if (!rate)
        return ExitBadInput;
    std::optional<int> limit;
    if (parser.isSet(seconds)) {
        bool ok = false;
        limit = parser.value(seconds).toInt(&ok);
        // The limit must be at least 1 second and at most 24*3600*365 = 31,536,000 seconds, one
        // year.
        if (!ok || *limit <= 0 || *limit > 24 * 3600 * 365) {
            failUsage(QStringLiteral("--seconds takes a whole number of seconds above 0"));
            return ExitBadInput;
        }
    }
    return openProjectFor(parser.positionalArguments().at(0), [&](Project &project, UnattendedPrompter &,
                                                                  WarningLog &log) {
        writeErr(warningLines(log));
        // Preparing the CSV folder before the port opens means a bad --csv fails before any
        // listening starts.
        DecodedOutput output(parser.isSet(csv) ? std::optional<QString>(parser.value(csv)) : std::nullopt);
        if (!output.prepare())
            return int(ExitBadInput);
        // The log goes through QSaveFile too: it is opened (and can fail) before the port, and is
        // replaced as a whole only at the end.
        std::optional<QSaveFile> logFile;
        if (parser.isSet(logOption)) {
            logFile.emplace(parser.value(logOption));
            if (auto why = openForReplacing(*logFile)) {
                failUsage(QStringLiteral("cannot write the log '%1': %2").arg(parser.value(logOption), *why));
                return int(ExitBadInput);
            }
        }

        MonitorSession session;
        session.setMessages(monitoredMessages(project.messageDefs()));
        // Every scanned unit, whether a read sentence or anything else, is handed to `output`,
        // which collects its JSON line until the next print.
        session.setUnitObserver([&output](const ScannedUnit &unit, const ReadSentence *read) {
            output.add(unit.layout, unit.bytes, read);
        });
        // Created before the port opens and kept until the lambda returns. While it lives, Ctrl+C
        // and SIGTERM end the wait below instead of the process, so the files are still written.
        const StopSignals stopSignals;
        if (!startListening(session, *port, *rate))
            return int(ExitBadInput);

        std::optional<QString> logFailure;
        QEventLoop loop;
        // Each received chunk is logged first; a short or failed write keeps the first error, and
        // no further writes are tried. The pending lines are then printed, and a log or CSV
        // failure ends listening early.
        QObject::connect(&session, &MonitorSession::received, &loop, [&](const QByteArray &bytes) {
            if (logFile && !logFailure && logFile->write(bytes) != bytes.size())
                logFailure = logFile->errorString();
            output.print();
            if (logFailure || output.failed())
                loop.quit();
        });
        // Port loss and return come as state changes: pending lines are printed first, so a
        // sentence cut short appears before the notice on standard error.
        const auto states = QObject::connect(&session, &MonitorSession::stateChanged, &loop,
                                             [&output](State, const QString &text) {
                                                 output.print(); // a sentence the port's end cut short
                                                 failUsage(text);
                                             });
        // The stop pipe's read end becomes readable on a stop signal, and the notifier then ends
        // the loop.
        QSocketNotifier stop(stopSignals.fd(), QSocketNotifier::Read);
        QObject::connect(&stop, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        if (limit)
            QTimer::singleShot(std::chrono::seconds(*limit), &loop, &QEventLoop::quit);
        // A signal that came while the port was opening skips the loop entirely.
        if (!StopSignals::stopped())
            loop.exec();
        // Disconnected before closing, so the session's own closing state change prints no notice.
        QObject::disconnect(states);
        stopListening(session);

        // finish prints the remaining lines and writes the CSV files. The log is committed only if
        // no write to it failed, and either failure makes the status 2.
        bool ok = output.finish();
        if (logFile && !logFailure && !logFile->commit())
            logFailure = logFile->errorString();
        if (logFailure) {
            failUsage(QStringLiteral("cannot write the log '%1': %2").arg(parser.value(logOption), *logFailure));
            ok = false;
        }
        return ok ? int(ExitOk) : int(ExitBadInput);
    });
}

namespace {

// One JSON line for a setting exchange. Acknowledged maps to "ack", Refused to "nak" and any other
// outcome to "unconfirmed"; an empty reply is null, and line ends are stripped from what was sent
// and received.
void appendSetting(std::string &out, const ReceiverExchange &x)
{
    out += "{\"title\":";
    appendJsonString(out, x.title);
    out += ",\"sent\":";
    appendJsonString(out, withoutLineEnd(x.sent));
    out += ",\"answer\":";
    switch (x.outcome) {
    case ReceiverExchange::Outcome::Acknowledged: out += "\"ack\""; break;
    case ReceiverExchange::Outcome::Refused: out += "\"nak\""; break;
    default: out += "\"unconfirmed\""; break;
    }
    out += ",\"reply\":";
    if (x.answer.empty())
        out += "null";
    else
        appendJsonString(out, withoutLineEnd(x.answer));
    out += "}\n";
}

} // namespace

int query(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(portOption());
    parser.addOption(baudOption());
    const QCommandLineOption messageOption(QStringLiteral("message"),
                                           QStringLiteral("The message to ask for, by its stored title."),
                                           QStringLiteral("TITLE"));
    parser.addOption(messageOption);
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Sends the query of the message --message to the receiver on --port and prints the\n"
                           "one sentence that answers, decoded as 'rvfutil decode' prints it. For an input\n"
                           "message it sends the message's setting instead (its set command with its\n"
                           "constants and sample values) and prints\n"
                           "  {\"title\",\"sent\",\"answer\":\"ack\"|\"nak\"|\"unconfirmed\",\"reply\"}.\n"
                           "Exit status: 0 the answer came and read (or the ack), 1 no answer within the\n"
                           "time-out, an answer that does not read, or the nak; 2 the project was not\n"
                           "opened, the message is not in it or the port did not open."),
            projectArgument()))
        return *exit;
    const auto port = portFrom(parser);
    const auto rate = port ? listeningRateFrom(parser) : std::nullopt;
    if (!rate)
        return ExitBadInput;
    if (!parser.isSet(messageOption)) {
        failUsage(QStringLiteral("--message TITLE is needed; see --help"));
        return ExitBadInput;
    }
    const QString title = parser.value(messageOption);
    return openProjectFor(parser.positionalArguments().at(0), [&](Project &project, UnattendedPrompter &,
                                                                  WarningLog &log) {
        writeErr(warningLines(log));
        // A title that the project does not have gives status 2 before the port is touched.
        if (!namedMessages(project, {title}))
            return int(ExitBadInput);
        MonitorSession session;
        session.setMessages(monitoredMessages(project.messageDefs()));
        // The title is converted to Latin-1 to match titles stored as bytes. `name` is a view into
        // `bytes`, which therefore has to stay alive for as long as `name` is used.
        const QByteArray bytes = title.toLatin1();
        const std::string_view name(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        const MonitoredMessage *message = session.message(name);
        if (!message || !startListening(session, *port, *rate))
            return int(ExitBadInput);

        std::optional<ReceiverExchange> done;
        QEventLoop loop;
        QObject::connect(&session, &MonitorSession::exchangeFinished, &loop, [&](const ReceiverExchange &x) {
            done = x;
            loop.quit();
        });
        QString why;
        // An input message is set rather than asked: sendSetting with no values of its own sends
        // its constants and sample values, and every other message gets its query.
        const bool sent = message->layout.input ? session.sendSetting(name, std::nullopt, &why)
                                                : session.query(name, &why);
        if (!sent) {
            failUsage(why);
            return int(ExitBadInput);
        }
        // The loop has no time limit of its own. It ends only on exchangeFinished, and a session
        // time-out arrives as the NoAnswer outcome.
        loop.exec();
        std::string out;
        switch (done->outcome) {
        case ReceiverExchange::Outcome::Answered:
            appendDecodedLine(out, &message->layout, done->answer, &done->read);
            writeOut(out);
            // A decoded answer gives status 1 when it did not read or its checksum is Bad, even
            // though its line was printed.
            return done->read.error || done->read.checksum == ChecksumState::Bad ? int(ExitCheckFailed) : int(ExitOk);
        case ReceiverExchange::Outcome::Acknowledged:
        case ReceiverExchange::Outcome::Refused:
        case ReceiverExchange::Outcome::Unconfirmed:
            appendSetting(out, *done);
            writeOut(out);
            // Only a nak gives status 1; an ack and an unconfirmed setting both give 0.
            return done->outcome == ReceiverExchange::Outcome::Refused ? int(ExitCheckFailed) : int(ExitOk);
        case ReceiverExchange::Outcome::NoAnswer:
        case ReceiverExchange::Outcome::Interrupted:
            break;
        }
        // NoAnswer and Interrupted print nothing on standard output; only the exchange's own text
        // goes to standard error, with status 1.
        failUsage(done->text());
        return int(ExitCheckFailed);
    });
}

} // namespace rvf::cli
