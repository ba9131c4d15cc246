// The monitor against the simulated receiver on a pseudo-terminal: it hears
// every output message of the uploaded demo, queries and sets messages, says
// when the port goes away and listens again when it comes back, and lends the
// port to a transfer.

#include "Checksum.h"
#include "ImageBuilder.h"
#include "MonitorSession.h"
#include "SampleValues.h"
#include "Sentence.h"
#include "TransferController.h"
#include "support/DemoProject.h"
#include "support/EventWait.h"
#include "support/ProjectFixture.h"
#include "support/Simulator.h"
#include "support/StandInLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <mutex>
#include <set>

using namespace rvf;

namespace {

using test::Simulator;
using test::waitFor;

class MonitorTest : public test::ProjectFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(project.openProject(test::copyDemoProject(dir.filePath("proj"))), OpenResult::Opened);
        const auto built = buildImage(project, prompter);
        ASSERT_TRUE(built.has_value());
        image = *built;
        session.setMessages(monitoredMessages(project.messageDefs()));
        for (const MessageDef *message : project.messageDefs())
            if (!message->has(MessageFlags::Input))
                outputs.insert(message->title());
    }

    bool listening() { return waitFor([this] { return session.state() == MonitorSession::State::Listening; }); }

    // The titles whose sentences arrived and read as the project says.
    std::set<std::string> matching()
    {
        session.flush();
        std::set<std::string> titles;
        for (int row = 0; row < session.messages().rowCount(); ++row) {
            const MessageActivity *a = session.messages().activity(row);
            if (a->layout && a->problem.empty() && a->checksumErrors == 0)
                titles.insert(a->title);
        }
        return titles;
    }

    // Runs `start` and serves events until the exchange it started ends.
    std::optional<ReceiverExchange> exchange(const std::function<bool()> &start)
    {
        std::optional<ReceiverExchange> done;
        const auto connection = QObject::connect(&session, &MonitorSession::exchangeFinished,
                                                 [&done](const ReceiverExchange &x) { done = x; });
        if (start())
            waitFor([&done] { return done.has_value(); });
        QObject::disconnect(connection);
        return done;
    }

    QString image;
    std::set<std::string> outputs;
    MonitorSession session;
};

} // namespace

TEST_F(MonitorTest, HearsEveryOutputMessageQueriesAndSets)
{
    Simulator receiver({"--image", image, "--rate", "5"});
    session.open(receiver.pty(), 115200);
    ASSERT_TRUE(listening()) << session.stateText().toStdString();
    EXPECT_EQ(session.stateText().toStdString(), "Listening on " + receiver.pty().toStdString() + " at 115200 baud.");
    ASSERT_TRUE(waitFor([&] { return matching() == outputs; }));

    // Queries: the maker's query, the message's own query command, a binary
    // message, an input message (the values it holds).
    struct Query {
        std::string title;
        std::string sent;
    };
    for (const Query &q : {Query{"FIX", "$PKELQ,FIX*"}, Query{"GPUSR,US1", "$PUSRQ,US1*"}, Query{"BSV", "$PKELQ,BSV*"},
                           Query{"CFG", "$PKELQ,CFG*"}}) {
        SCOPED_TRACE(q.title);
        const auto x = exchange([&] { return session.query(q.title); });
        ASSERT_TRUE(x.has_value());
        EXPECT_EQ(x->outcome, ReceiverExchange::Outcome::Answered) << x->text().toStdString();
        EXPECT_TRUE(x->sent.starts_with(q.sent)) << x->sent;
        EXPECT_TRUE(x->answer.starts_with("$" + q.title + ",")) << x->answer;
        EXPECT_FALSE(x->read.error.has_value()) << x->read.error->text();
        EXPECT_EQ(x->read.checksum, ChecksumState::Ok);
    }

    // Settings: the sample values are taken; a required element left empty is refused.
    auto x = exchange([&] { return session.sendSetting("CFG"); });
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(x->outcome, ReceiverExchange::Outcome::Acknowledged) << x->text().toStdString();
    EXPECT_TRUE(x->sent.starts_with("$PKELS,RVF,CFG,2,")) << x->sent;
    EXPECT_EQ(x->answer, sentenceWithChecksum("RIVAZ,ACK,CFG"));
    const MonitoredMessage *cfg = session.message("CFG");
    ASSERT_NE(cfg, nullptr);
    MessageValues values = sampleValues(cfg->layout);
    ASSERT_GT(values.size(), 3u);
    values[3].element.value.clear(); // the element after the optional one
    x = exchange([&] { return session.sendSetting("CFG", values); });
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(x->outcome, ReceiverExchange::Outcome::Refused) << x->text().toStdString();
    const std::string nak = sentenceWithChecksum("RIVAZ,NAK,CFG");
    EXPECT_EQ(x->text().toStdString(), "The receiver refused the setting of CFG: " + nak.substr(0, nak.size() - 2));

    // What was sent is in the console, marked as sent.
    session.flush();
    int sentLines = 0;
    for (int row = 0; row < session.console().rowCount(); ++row)
        if (session.console().line(row).direction == TrafficDirection::Sent)
            ++sentLines;
    EXPECT_EQ(sentLines, 6);

    // What cannot be asked is refused before anything is sent.
    QString why;
    EXPECT_FALSE(session.query("NOPE", &why));
    EXPECT_EQ(why, "The project has no message titled NOPE.");
    EXPECT_FALSE(session.sendSetting("FIX", std::nullopt, &why));
    EXPECT_EQ(why, "FIX is an output message: there is no setting to send.");
    ASSERT_TRUE(session.query("FIX"));
    EXPECT_FALSE(session.query("TIM", &why)) << "one question at a time";
    EXPECT_EQ(why, "Still waiting for the answer to FIX.");
}

// Behind a serial-to-network adapter the monitor hears, asks and sets alike.
TEST_F(MonitorTest, OverTheNetwork)
{
    Simulator receiver({"--image", image, "--rate", "5"}, Simulator::Line::Network);
    session.open(receiver.port(), 115200);
    ASSERT_TRUE(listening()) << session.stateText().toStdString();
    ASSERT_TRUE(waitFor([&] { return matching() == outputs; }));
    auto x = exchange([&] { return session.query("FIX"); });
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(x->outcome, ReceiverExchange::Outcome::Answered) << x->text().toStdString();
    x = exchange([&] { return session.sendSetting("CFG"); });
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(x->outcome, ReceiverExchange::Outcome::Acknowledged) << x->text().toStdString();
}

TEST_F(MonitorTest, NoAnswerWithinTheTimeOut)
{
    Simulator receiver({"--silent"});
    session.open(receiver.pty(), 115200);
    ASSERT_TRUE(listening());
    const auto x = exchange([&] { return session.query("FIX"); });
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(x->outcome, ReceiverExchange::Outcome::NoAnswer);
    EXPECT_GE(x->timeoutMs, MonitorSession::kAnswerAllowanceMs);
    EXPECT_EQ(x->text(), QString("No answer to the query of FIX within %1 ms.").arg(x->timeoutMs));

    // The line time counts: 200 bytes take 1.7 s at 1200 baud.
    struct QuietLink : test::StandInLink {
        bool write(const char *, int) override { return true; }
        int read(char *, int, int timeoutMs) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return 0;
        }
    };
    MonitorSession slow([] { return std::make_unique<QuietLink>(); });
    slow.open("/dev/ttySLOW", 1200);
    EXPECT_GT(slow.answerTimeoutMs(20, 100) - session.answerTimeoutMs(20, 100), 1500);
}

// The receiver ends; the port, a stable link to its terminal, goes away as a
// pulled USB adapter does. A new receiver on the same link: the session
// listens again and the console holds both.
TEST_F(MonitorTest, ThePortGoesAwayAndComesBack)
{
    const QString port = dir.filePath(QString("receiver-%1").arg(QCoreApplication::applicationPid()));
    auto receiver = std::make_unique<Simulator>(QStringList{"--image", image, "--rate", "10", "--link", port});
    session.open(port, 115200);
    ASSERT_TRUE(listening()) << session.stateText().toStdString();
    ASSERT_TRUE(waitFor([&] { return session.decoder().sentences() >= 20; }));

    QSignalSpy states(&session, &MonitorSession::stateChanged);
    receiver->stop();
    ASSERT_TRUE(waitFor([&] { return session.state() == MonitorSession::State::Lost; }));
    EXPECT_EQ(session.stateText(), port + " went away; listening again when it comes back.");
    session.flush();
    const int kept = session.console().rowCount();
    const TrafficLine first = session.console().line(0);
    EXPECT_FALSE(session.query("FIX")) << "nothing is sent while the port is gone";

    receiver = std::make_unique<Simulator>(QStringList{"--image", image, "--rate", "10", "--link", port});
    ASSERT_TRUE(listening()) << session.stateText().toStdString();
    const std::uint64_t before = session.decoder().sentences();
    ASSERT_TRUE(waitFor([&] { return session.decoder().sentences() >= before + 11; }));
    session.flush();
    EXPECT_GT(session.console().rowCount(), kept);
    EXPECT_EQ(session.console().line(0).bytes, first.bytes) << "the console is kept";
    EXPECT_EQ(session.console().line(0).time, first.time);
    // Lost, then Listening: no other state between (a lost port stays lost while it is tried).
    ASSERT_GE(states.count(), 2);
    EXPECT_EQ(states.first().at(0).value<MonitorSession::State>(), MonitorSession::State::Lost);
    EXPECT_EQ(states.last().at(0).value<MonitorSession::State>(), MonitorSession::State::Listening);
    EXPECT_EQ(states.count(), 2);
}

// A download takes the port from the monitor (the serial port is locked
// while one holds it) and gives it back.
TEST_F(MonitorTest, LendsThePortToATransferAndTakesItBack)
{
    Simulator receiver({"--image", image, "--rate", "10"});
    session.open(receiver.pty(), 115200);
    ASSERT_TRUE(listening());
    ASSERT_TRUE(waitFor([&] { return session.decoder().sentences() >= 11; }));

    QSignalSpy lent(&session, &MonitorSession::portLent);
    session.lendPort();
    ASSERT_TRUE(waitFor([&] { return lent.count() == 1; }));
    EXPECT_EQ(session.state(), MonitorSession::State::Lent);
    EXPECT_EQ(session.stateText(), receiver.pty() + " is lent to a transfer; listening again after it.");
    session.flush();
    const int kept = session.console().rowCount();

    TransferController transfers(project, prompter, frame, nullptr, dir.path());
    const QString back = dir.filePath("back/proj.prj");
    QDir().mkpath(dir.filePath("back"));
    prompter.answerPort(Prompter::PortChoice{receiver.pty(), "115200"}).choose("Save downloaded RVF data to Project", back);
    bool ended = false;
    QObject::connect(&transfers, &TransferController::downloadFinished, [&] { ended = true; });
    transfers.downloadCommand();
    ASSERT_TRUE(waitFor([&] { return ended; }, 60000));
    EXPECT_TRUE(transfers.lastDownloadStored());

    session.takePortBack();
    ASSERT_TRUE(listening());
    const std::uint64_t before = session.decoder().sentences();
    ASSERT_TRUE(waitFor([&] { return session.decoder().sentences() > before; }));
    session.flush();
    EXPECT_GE(session.console().rowCount(), kept);
}

namespace {

// A port that is not there for its first two tries, then carries one
// sentence a read until its cable is pulled (`pull`), after which it is
// not there again once.
struct FlakyPort {
    std::mutex mutex;
    int opens = 0;
    bool pulled = false;
    std::string sentence;
};

class FlakyLink : public test::StandInLink {
public:
    explicit FlakyLink(std::shared_ptr<FlakyPort> port) : port_(std::move(port)) {}
    PortOpenResult open(const QString &) override
    {
        std::lock_guard lock(port_->mutex);
        return ++port_->opens <= 2 || port_->pulled ? PortOpenResult::NotFound : PortOpenResult::Opened;
    }
    bool write(const char *, int) override { return true; }
    int read(char *buffer, int max, int) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard lock(port_->mutex);
        if (port_->pulled) {
            port_->pulled = false; // plugged in again for the next try
            port_->opens = 0;
            return -1;
        }
        const int n = std::min(max, static_cast<int>(port_->sentence.size()));
        std::copy_n(port_->sentence.data(), n, buffer);
        return n;
    }

private:
    std::shared_ptr<FlakyPort> port_;
};

} // namespace

TEST_F(MonitorTest, WaitsForAPortThatIsNotThereYet)
{
    auto port = std::make_shared<FlakyPort>();
    const SentenceLayout &fix = session.message("FIX")->layout;
    port->sentence = renderSentence(fix, sampleValues(fix));
    MonitorSession flaky([port] { return std::make_unique<FlakyLink>(port); });
    flaky.setMessages(monitoredMessages(project.messageDefs()));
    flaky.open("/dev/ttyFLAKY", 9600);
    ASSERT_TRUE(waitFor([&] { return flaky.state() == MonitorSession::State::Waiting; }));
    EXPECT_EQ(flaky.stateText(), "Cannot open /dev/ttyFLAKY: it is not there; trying again every second.");
    ASSERT_TRUE(waitFor([&] { return flaky.decoder().sentences() >= 3; }));
    EXPECT_EQ(flaky.state(), MonitorSession::State::Listening);

    {
        std::lock_guard lock(port->mutex);
        port->pulled = true;
    }
    ASSERT_TRUE(waitFor([&] { return flaky.state() == MonitorSession::State::Lost; }));
    const std::uint64_t before = flaky.decoder().sentences();
    ASSERT_TRUE(waitFor([&] { return flaky.decoder().sentences() > before + 3; }));
    EXPECT_EQ(flaky.state(), MonitorSession::State::Listening);
    flaky.close();
    ASSERT_TRUE(waitFor([&] { return flaky.state() == MonitorSession::State::Closed; }));
    EXPECT_EQ(flaky.stateText(), "Not listening.");
}
