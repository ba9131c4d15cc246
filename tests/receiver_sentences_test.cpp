// The sentences of a download, the library's checksums and the port choice,
// without a receiver.

#include "Checksum.h"
#include "DownloadBlocks.h"
#include "ImageClient.h"
#include "PortSettings.h"
#include "Ports.h"
#include "TcpLink.h"
#include "TransferController.h"
#include "support/StandInLink.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

using namespace rvf;

namespace {

// Builds a block reply as the receiver would send it: the 15-character head "$RIVAZ,RVF,IMG,", a
// 4-byte block number, 256 payload bytes, one raw checksum byte and CRLF, 278 bytes in all. That
// is the length that messageDescriptor and fixedLength report for block replies below.
std::string block(std::uint32_t n, const std::string &payload, bool damaged = false)
{
    std::string reply = "$RIVAZ,RVF,IMG,";
    // Big-endian block number, so block 2 becomes the bytes 0, 0, 0, 2 at offsets 15 to 18.
    for (int shift = 24; shift >= 0; shift -= 8)
        reply += static_cast<char>((n >> shift) & 0xFF);
    std::string body = payload;
    // Cuts a longer payload and pads a shorter one with zero bytes, so "x" becomes x followed by
    // 255 zeros.
    body.resize(256, '\0');
    reply += body;
    // The checksum is a single binary byte, not two hex digits, XORed over the 260 bytes of number
    // and payload that start at offset 15. A damaged block has its lowest bit flipped so that the
    // checksum no longer matches.
    reply += static_cast<char>(xorChecksum(reply.data() + 15, 260) ^ (damaged ? 1 : 0));
    reply += "\r\n";
    return reply;
}

// Encodes a pack header in which only the packed size varies. The tests put it in front of 236
// data bytes, so it fills the first 20 of block 0's 256 bytes.
std::string header(std::uint32_t packedSize)
{
    return ImagePackHeader{1000, packedSize, 600, 300, 100}.encode();
}

// Hands the whole sentence to the client's scanner and returns the message number it recognised.
int scan(ImageClient &client, const std::string &sentence)
{
    return client.scanMessage(sentence.data(), static_cast<int>(sentence.size()));
}

} // namespace

TEST(Checksum, NmeaRules)
{
    // The XOR covers only the nine characters between '$' and '*'. The result is written as two
    // upper-case hex digits, followed by CRLF.
    EXPECT_EQ(xorChecksum("PKELQ,RVF", 9), 0x2D);
    EXPECT_EQ(sentenceWithChecksum("PKELQ,RVF"), "$PKELQ,RVF*2D\r\n");
    // Lower-case hex digits and a missing CRLF are still accepted. A wrong digit, a missing '*', a
    // missing '$' or a single hex digit is rejected.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"$PKELQ,RVF*2D\r\n", true}, {"$PKELQ,RVF*2d", true},  {"$PKELQ,RVF*2E\r\n", false},
        {"$PKELQ,RVF", false},       {"PKELQ,RVF*2D", false}, {"$PKELQ,RVF*2", false},
    };
    for (const auto &[sentence, valid] : cases)
        EXPECT_EQ(hasValidChecksum(sentence.data(), static_cast<int>(sentence.size())), valid) << sentence;
}

TEST(ImageClient, QueriesAndDescriptors)
{
    ImageClient client;
    std::string text;
    // The return value is the length of the text written. The third argument decides whether "*hh"
    // is added before the CRLF.
    const int length = client.printMessage(ImageClient::ImageQuery, text, true);
    EXPECT_EQ(length, static_cast<int>(text.size()));
    EXPECT_EQ(text, sentenceWithChecksum("PKELQ,RVF,IMG"));
    client.printMessage(ImageClient::ImageQuery, text, false);
    EXPECT_EQ(text, "$PKELQ,RVF,IMG\r\n");
    // An offset added to ImageQuery asks for that block number, which is appended as one more
    // field.
    client.printMessage(ImageClient::ImageQuery + 5, text, true);
    EXPECT_EQ(text, sentenceWithChecksum("PKELQ,RVF,IMG,5"));
    client.printMessage(ImageClient::FeatureQuery, text, true);
    EXPECT_EQ(text, "$PKELQ,RVF*2D\r\n");
    // A number that ImageClient does not define itself is passed on and still printed.
    EXPECT_GT(client.printMessage(LinkPing, text, true), 0); // the library's own
    EXPECT_EQ(text, sentenceWithChecksum("PKELQ,PING"));
    // An unknown number leaves nothing to send and returns 0.
    EXPECT_EQ(client.printMessage(30000, text, true), 0);

    // Queries and the ping give -2, the block replies 19002 and 20001 give 278 (the length that
    // block() produces), and 20002 gives 0.
    const std::vector<std::pair<int, int>> descriptors = {
        {18000, -2}, {18001, -2}, {18002, -2}, {19001, -2}, {19002, 278}, {20001, 278}, {20002, 0}, {LinkPing, -2}};
    for (const auto &[number, descriptor] : descriptors)
        EXPECT_EQ(client.messageDescriptor(number), descriptor) << number;
}

TEST(ImageClient, ReassemblesBlocksInOrder)
{
    ImageClient client;
    // Block 0 of an image whose packed size fits in it: complete at once.
    EXPECT_EQ(scan(client, block(0, header(200) + std::string(236, 'a'))), 19002);
    EXPECT_TRUE(client.complete);
    EXPECT_EQ(client.packHeader.packedSize, 200u);
    EXPECT_EQ(client.packedData, std::string(236, 'a'));

    // Three blocks; a repeated block 1 after block 2 changes nothing.
    client.resetReassembly();
    // 592 bytes: 236 in block 0, 256 in block 1 and 100 in block 2, so three blocks are needed.
    const std::uint32_t size = 236 + 256 + 100;
    EXPECT_EQ(scan(client, block(0, header(size) + std::string(236, 'a'))), 19002);
    // A block reply returns 19002 plus its block number whether it is stored or not. Only
    // expectedBlock decides storing, and it stays at 1.
    EXPECT_EQ(scan(client, block(2, std::string(256, 'x'))), 19004); // out of order: not stored
    EXPECT_EQ(client.expectedBlock, 1);
    EXPECT_EQ(scan(client, block(1, std::string(256, 'b'))), 19003);
    EXPECT_EQ(scan(client, block(1, std::string(256, 'z'))), 19003);
    // 492 = 236 + 256, so the second block 1 ('z') was not appended.
    EXPECT_EQ(client.packedData.size(), 236u + 256u);
    EXPECT_FALSE(client.complete);
    // A damaged block is stored all the same; the worker learns of it by the flag.
    EXPECT_EQ(scan(client, block(2, std::string(256, 'c'), true)), 19004);
    EXPECT_FALSE(client.lastChecksumValid);
    EXPECT_TRUE(client.complete);
    // Block 2 is kept whole, 256 bytes, although only 100 of them fall within the packed size.
    EXPECT_EQ(client.packedData, std::string(236, 'a') + std::string(256, 'b') + std::string(256, 'c'));
    // Once complete, blocks are neither checked nor stored, but recognised.
    EXPECT_EQ(scan(client, block(3, std::string(256, 'd'))), 19005);
    // Block 3 carries a correct checksum, yet the flag still shows the damaged block 2, because no
    // check is run once complete.
    EXPECT_FALSE(client.lastChecksumValid);
    // 748 = 236 + 256 + 256, unchanged by block 3.
    EXPECT_EQ(client.packedData.size(), 748u);
}

TEST(ImageClient, OtherSentences)
{
    ImageClient client;
    // Too short for a block: the library's own scanner does not know it.
    EXPECT_EQ(scan(client, "$RIVAZ,RVF,IMG," + std::string(85, 'q')), LinkUnknown);
    // A feature reply is recognised whether or not its checksum holds. lastChecksumValid tells the
    // two cases apart.
    EXPECT_EQ(scan(client, sentenceWithChecksum("RIVAZ,RVF,RVF-SIM,1")), ImageClient::FeatureReply);
    EXPECT_TRUE(client.lastChecksumValid);
    EXPECT_EQ(scan(client, "$RIVAZ,RVF,RVF-SIM,1*00\r\n"), ImageClient::FeatureReply);
    EXPECT_FALSE(client.lastChecksumValid);
    EXPECT_EQ(scan(client, sentenceWithChecksum("RIVAZ,PONG")), LinkPong);
    EXPECT_EQ(scan(client, sentenceWithChecksum("GPGGA,1")), LinkUnknown);

    // A packed size no download can carry is refused, not allocated.
    EXPECT_EQ(scan(client, block(0, header(ImageClient::kMaxPackedSize + 1))), 19002);
    EXPECT_TRUE(client.oversized);
    EXPECT_FALSE(client.complete);
    EXPECT_TRUE(client.packedData.empty());
    EXPECT_EQ(client.expectedBlock, 0);

    const std::string head = "$RIVAZ,RVF,IMG,";
    // Returns -1 for the first 7 bytes, 278 once the full 15-byte block head is present, and 0 for
    // a pong sentence.
    EXPECT_EQ(client.fixedLength(head.data(), 7), -1);
    EXPECT_EQ(client.fixedLength(head.data(), 15), 278);
    EXPECT_EQ(client.fixedLength("$RIVAZ,PONG", 11), 0);
}

TEST(PortSettings, Preselection)
{
    // A stored port missing from the list falls back to the first listed port, as does an empty
    // one.
    EXPECT_EQ(PortSettings::preselectedPort({"COM1", "COM2"}, "COM7"), "COM1");
    EXPECT_EQ(PortSettings::preselectedPort({"COM1", "COM2"}, "COM2"), "COM2");
    EXPECT_EQ(PortSettings::preselectedPort({"COM1"}, ""), "COM1");
    // 14400 is not among the offered rates, so 115200 is chosen instead; 4800 is kept.
    EXPECT_EQ(PortSettings::preselectedBaudRate("14400"), "115200");
    EXPECT_EQ(PortSettings::preselectedBaudRate("4800"), "4800");
    EXPECT_EQ(PortSettings::baudRates().size(), 8);
}

TEST(PortSettings, ChooseStoresTheChoice)
{
    struct Answering : Prompter {
        Button ask(const QString &text, ButtonSet) override
        {
            shown.append(text);
            return Button::Ok;
        }
        std::optional<QString> chooseFile(const FileChooser &) override { return std::nullopt; }
        std::optional<QString> askNewTitle(const QString &, const QString &, const TitleValidator &) override
        {
            return std::nullopt;
        }
        std::optional<PortChoice> choosePort(const QStringList &ports, const QString &port, const QStringList &,
                                             const QString &rate) override
        {
            offered = ports;
            preselected = {port, rate};
            return answer;
        }
        bool offersNetworkPorts() const override { return network; }
        QStringList shown, offered;
        PortChoice preselected;
        std::optional<PortChoice> answer;
        bool network = false;
    } prompter;

    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    settings.setValue("Port Settings/Port", "/dev/elsewhere");
    settings.setValue("Port Settings/Baudrate", "14400");
    // The machine's own ports stand aside: the list is exactly what the test sets.
    qputenv("RVF_SYSTEM_PORTS", "/dev/rvf-test-a");
    // /dev/rvf-test-a is listed twice, once here and once among the system ports.
    qputenv("RVF_EXTRA_PORTS", "/dev/rvf-test-b,/dev/rvf-test-a");
    prompter.answer = Prompter::PortChoice{"/dev/rvf-test-b", "4800"};
    const auto choice = PortSettings::choose(prompter, &settings);
    ASSERT_TRUE(choice.has_value());
    // The duplicate appears only once in the list offered.
    EXPECT_EQ(prompter.offered, (QStringList{"/dev/rvf-test-a", "/dev/rvf-test-b"}));
    EXPECT_EQ(prompter.preselected.port, "/dev/rvf-test-a"); // the stored port is not there
    // The stored 14400 is replaced as in Preselection before the dialog sees it.
    EXPECT_EQ(prompter.preselected.baudRate, "115200");
    // The chosen port and rate are written back under the same keys.
    EXPECT_EQ(settings.value("Port Settings/Port").toString(), "/dev/rvf-test-b");
    EXPECT_EQ(settings.value("Port Settings/Baudrate").toString(), "4800");
    EXPECT_TRUE(prompter.shown.isEmpty()) << prompter.shown.join('|').toStdString();

    // Cancel: nothing chosen, nothing shown, the stored choice stays.
    prompter.answer.reset();
    EXPECT_FALSE(PortSettings::choose(prompter, &settings).has_value());
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_EQ(settings.value("Port Settings/Port").toString(), "/dev/rvf-test-b");

    // No port at all: the user is told, and no dialog is shown.
    qputenv("RVF_SYSTEM_PORTS", "");
    qunsetenv("RVF_EXTRA_PORTS");
    prompter.offered.clear();
    prompter.answer = Prompter::PortChoice{"/dev/rvf-test-b", "4800"};
    EXPECT_FALSE(PortSettings::choose(prompter, &settings).has_value());
    EXPECT_EQ(prompter.shown, QStringList{"Can not find available port."});
    EXPECT_TRUE(prompter.offered.isEmpty());

    // A dialog that takes a network address needs no serial port; a serial
    // port chosen there still must be one.
    prompter.network = true;
    prompter.shown.clear();
    prompter.answer = Prompter::PortChoice{"tcp://192.168.1.20:4001", "9600"};
    // With a network-capable dialog, an empty port list is not refused up front, and the tcp
    // address is stored.
    ASSERT_TRUE(PortSettings::choose(prompter, &settings).has_value());
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_EQ(settings.value("Port Settings/Port").toString(), "tcp://192.168.1.20:4001");
    prompter.answer = Prompter::PortChoice{"/dev/rvf-test-b", "4800"};
    // The serial port is checked against the (empty) list after the dialog returns, so the same
    // message is shown.
    EXPECT_FALSE(PortSettings::choose(prompter, &settings).has_value());
    EXPECT_EQ(prompter.shown, QStringList{"Can not find available port."});
    // Cleared so that later tests see the machine's own ports again.
    qunsetenv("RVF_SYSTEM_PORTS");
}

TEST(NetworkPorts, AddressesAsWritten)
{
    struct Case {
        const char *port;
        const char *host; // nullptr: not a network address
        int number;
    };
    // The scheme is matched in any case and brackets are stripped from an IPv6 host. The number
    // must be 1 to 65535, written without a sign and with nothing after it.
    const Case cases[] = {
        {"tcp://192.168.1.20:4001", "192.168.1.20", 4001},
        {"TCP://adapter.lan:1", "adapter.lan", 1},
        {"tcp://[fd00::7]:65535", "fd00::7", 65535},
        {"tcp://fd00::7:4001", nullptr, 0}, // an IPv6 address must come in brackets
        {"tcp://host", nullptr, 0},
        {"tcp://host:", nullptr, 0},
        {"tcp://:4001", nullptr, 0},
        {"tcp://host:0", nullptr, 0},
        {"tcp://host:65536", nullptr, 0},
        {"tcp://host:+40", nullptr, 0},
        {"tcp://host:4001/x", nullptr, 0},
        {"tcp://[::1:4001", nullptr, 0},
        {"/dev/ttyUSB0", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        const auto address = networkAddressOf(c.port);
        // On a mismatch the ASSERT returns from the whole test, so address is dereferenced below
        // only when it is present.
        ASSERT_EQ(address.has_value(), c.host != nullptr);
        if (!address)
            continue;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.number);
    }
    EXPECT_TRUE(isNetworkPort("Tcp://x"));
    EXPECT_FALSE(isNetworkPort("/dev/tcp"));

    // The link of each: a network address is never switched to another rate,
    // and says what went wrong with it.
    PortLink link;
    // A malformed address fails before any connection is tried, and the fault is kept for
    // lastFault.
    EXPECT_EQ(link.open("tcp://host"), PortOpenResult::BadAddress);
    EXPECT_EQ(link.lastFault(), PortOpenResult::BadAddress);
    EXPECT_FALSE(link.setsLineRate());
    EXPECT_FALSE(link.isOpen());
    // A missing serial device fails to open, yet the link still counts as serial and so sets the
    // line rate.
    EXPECT_NE(link.open("/dev/rvf-no-such-port"), PortOpenResult::Opened);
    EXPECT_TRUE(link.setsLineRate());
}

TEST(UploadResults, TextsOfTheCodes)
{
    // Codes 5 and 8 share one text; an unlisted code such as 17 yields an empty string.
    const std::vector<std::pair<int, QString>> cases = {
        {0, "Loading successfully complete."}, {5, "Port error. "}, {8, "Port error. "},
        {11, "Error 'NAK' returned."},         {16, "Operation canceled by user."},
        {750, "Receiver memory overflow."},    {17, ""},
    };
    for (const auto &[code, text] : cases)
        EXPECT_EQ(TransferController::uploadResultText(code), text) << code;
}

namespace {

// The receiver's end of the line during a download: it answers every image
// query with its block, unless the script says what the line does to the
// answers of one block. Queries are recorded by block (the first, without a
// number, as 0).
class BlockLine : public test::StandInLink {
public:
    // Normal answers at once, Never not at all, Late only after lateMs, and GarbledOnce with one
    // corrupted reply. Late and GarbledOnce turn into Normal after their first use, so a repeated
    // query gets a good answer.
    enum class Answer { Normal, Never, Late, GarbledOnce };

    BlockLine(std::uint32_t packedSize, int lateMs) : packedSize_(packedSize), lateMs_(lateMs) {}

    // Keyed by block number; write changes entries as one-time answers are used up.
    std::map<int, Answer> script;
    std::vector<int> queries;

    // Drops only what is ready to read. A held late reply survives and still arrives once due.
    void discardInput() override { toRead_.clear(); }

    bool write(const char *data, int length) override
    {
        const std::string text(data, static_cast<std::size_t>(length));
        const std::size_t star = text.find('*');
        const std::string head = "$PKELQ,RVF,IMG";
        // The digits after "$PKELQ,RVF,IMG," are read by std::stoi, which stops at the '*'. A
        // query with no number counts as block 0.
        const int n = text.size() > head.size() && text[head.size()] == ',' ? std::stoi(text.substr(head.size() + 1, star))
                                                                              : 0;
        queries.push_back(n);
        const Answer answer = script.count(n) ? script[n] : Answer::Normal;
        // Block 0 carries the pack header for packedSize_, and every other block carries "x"
        // padded with zeros.
        std::string reply = n == 0 ? block(0, header(packedSize_)) : block(static_cast<std::uint32_t>(n), "x");
        switch (answer) {
        case Answer::Normal: toRead_ += reply; break;
        case Answer::Never: break;
        case Answer::Late:
            late_ = reply;
            lateAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(lateMs_);
            script[n] = Answer::Normal;
            break;
        case Answer::GarbledOnce:
            // Offset 18 is the last byte of the block number, so block 1 becomes 0x41 = 65. The
            // checksum was computed over the old number and now fails as well.
            reply[18] = static_cast<char>(reply[18] ^ 0x40); // another block number, and a wrong checksum
            toRead_ += reply;
            script[n] = Answer::Normal;
            break;
        }
        return true;
    }

    int read(char *buffer, int max, int timeoutMs) override
    {
        // A late reply becomes readable only at the first read after its due time.
        if (!late_.empty() && std::chrono::steady_clock::now() >= lateAt_) {
            toRead_ += late_;
            late_.clear();
        }
        if (toRead_.empty()) {
            // Sleeps at most 5 ms and reports nothing, so the client keeps polling through its own
            // timeout and can pick up a late reply.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
            return 0;
        }
        const int n = std::min(max, static_cast<int>(toRead_.size()));
        toRead_.copy(buffer, static_cast<std::size_t>(n));
        toRead_.erase(0, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::uint32_t packedSize_;
    int lateMs_;
    std::string toRead_, late_;
    std::chrono::steady_clock::time_point lateAt_;
};

} // namespace

TEST(DownloadBlocks, RetryTimeOutAndStopRules)
{
    // Short waits, so that the table runs in a moment; a late block comes
    // after the first wait for it and within the second.
    const DownloadBlocks::Timeouts timeouts{200, 400};
    // With the waits left at 200 and 400 ms, the late reply comes at 200 + 200 = 400 ms. That is
    // after the first wait ends at 200 and before the second ends at 600.
    const int lateMs = scaledTimeout(timeouts.replyMs) + scaledTimeout(timeouts.retryMs) / 2;
    using Answer = BlockLine::Answer;
    using First = DownloadBlocks::First;
    using Outcome = DownloadBlocks::Outcome;
    struct Case {
        const char *what;
        std::map<int, Answer> script;
        First first;
        std::optional<Outcome> outcome;
        std::vector<int> queries;
    };
    const Case cases[] = {
        {"every block at once", {}, First::Answered, Outcome::Complete, {0, 1, 2, 3}},
        {"a late block is waited for, not asked again", {{2, Answer::Late}}, First::Answered, Outcome::Complete,
         {0, 1, 2, 3}},
        {"after a wrong checksum the block is asked once more", {{1, Answer::GarbledOnce}}, First::Answered,
         Outcome::Complete, {0, 1, 1, 2, 3}},
        {"a block that never comes ends the loop", {{2, Answer::Never}}, First::Answered, Outcome::Failed, {0, 1, 2}},
        {"no block 0: no block query follows", {{0, Answer::Never}}, First::NoAnswer, std::nullopt, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Three 256-byte blocks after block 0's 236 bytes give 1004 bytes, which is enough for
        // 1000, so blocks 0 to 3 are asked for.
        BlockLine line(1000, lateMs); // 236 + 3 x 256 bytes: 4 blocks
        line.script = c.script;
        ImageClient client;
        client.setLink(&line);
        std::vector<std::pair<int, int>> progress;
        DownloadBlocks blocks(client, [&](int done, int total) { progress.emplace_back(done, total); }, timeouts);
        EXPECT_EQ(blocks.requestFirst(), c.first);
        // receiveRest runs only when block 0 was answered; otherwise just the first query is
        // expected.
        if (c.outcome) {
            EXPECT_EQ(blocks.receiveRest(), *c.outcome);
        }
        EXPECT_EQ(line.queries, c.queries);
        if (c.outcome == Outcome::Complete) {
            // Progress counts block 0 as done, so it runs from 1 to 4 of 4.
            EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
            // The last block is kept whole, giving 1004 bytes rather than 1000.
            EXPECT_EQ(client.packedData.size(), 236u + 3 * 256);
        }
    }

    // Stopped by the user: no further query.
    BlockLine line(1000, lateMs);
    ImageClient client;
    client.setLink(&line);
    DownloadBlocks blocks(client, {}, timeouts);
    ASSERT_EQ(blocks.requestFirst(), First::Answered);
    // Stopping before receiveRest ends it before any further query. Only block 0 counts as done,
    // while the total stays at the 4 announced by the header.
    client.stop();
    EXPECT_EQ(blocks.receiveRest(), Outcome::Stopped);
    EXPECT_EQ(line.queries, std::vector<int>{0});
    EXPECT_EQ(blocks.blocksDone(), 1);
    EXPECT_EQ(blocks.blocksInAll(), 4);
}

