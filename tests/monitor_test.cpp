// The monitor's models: the traffic console (bounded, batched, paused,
// saved as a log) and the decoded messages with their values, fed with what a
// receiver sends.

#include "MessageValuesModel.h"
#include "MonitorDecoder.h"
#include "SampleValues.h"
#include "SentenceChecksum.h"
#include "support/DemoLayouts.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rvf {
namespace {

// Builds a line as the receiver would send it: only time and bytes are set, and every other field
// keeps its default, which the log check below treats as received.
TrafficLine received(std::string bytes, qint64 time = 0)
{
    TrafficLine line;
    line.time = time;
    line.bytes = std::move(bytes);
    return line;
}

TEST(TrafficConsole, KeepsTheNewestLinesShowsThemInBatchesAndSavesTheLog)
{
    // Holds at most 5 lines: of the 8 appended, $L,0 to $L,2 are dropped and row 0 is $L,3.
    TrafficConsole console(5);
    QAbstractItemModelTester tester(&console, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&console, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 8; ++i)
        console.append(received("$L," + std::to_string(i) + "\r\n"));
    // Appended lines wait in a batch; flush publishes them to the view with one rowsInserted.
    EXPECT_EQ(console.rowCount(), 0) << "nothing shows before the flush";
    console.flush();
    EXPECT_EQ(inserted.count(), 1) << "one view update for the whole batch";
    ASSERT_EQ(console.rowCount(), 5);
    EXPECT_EQ(console.line(0).bytes, "$L,3\r\n");
    EXPECT_EQ(console.dropped(), 3u);

    // While paused, new lines wait instead of shifting the shown rows, so a reader's place stays
    // put.
    console.setPaused(true);
    console.append(received("$L,8\r\n"));
    TrafficLine sent = received("$PKELQ,FIX*3C\r\n");
    sent.direction = TrafficDirection::Sent;
    console.append(sent);
    console.flush();
    EXPECT_EQ(console.line(4).bytes, "$L,7\r\n") << "paused: the lines stay still";
    EXPECT_EQ(console.waiting(), 2u);
    // Unpausing releases the 2 waiting lines: 10 lines in all, the 5 newest kept ($L,5 to $L,8 and
    // the sent query), so dropped becomes 3 + 2 = 5.
    console.setPaused(false);
    EXPECT_EQ(console.line(4).bytes, "$PKELQ,FIX*3C\r\n");
    EXPECT_EQ(console.dropped(), 5u);
    EXPECT_EQ(console.data(console.index(4, TrafficConsole::DirectionColumn)).toString(), "TX");
    // The text column leaves out the trailing CR LF, which is still in the stored bytes.
    EXPECT_EQ(console.data(console.index(4, TrafficConsole::TextColumn)).toString(), "$PKELQ,FIX*3C");
    console.setHexView(true);
    // Hex view shows row 3, $L,8 CR LF, as space-separated byte values, line ending included.
    EXPECT_EQ(console.data(console.index(3, TrafficConsole::TextColumn)).toString(), "24 4C 2C 38 0D 0A");

    // The log holds what was received, byte for byte: sent lines are not in it.
    QTemporaryDir dir;
    const QString path = dir.path() + "/capture.log";
    ASSERT_TRUE(console.saveLog(path));
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Only the four received lines still held are written, in order; the sent query in row 4 is
    // skipped.
    EXPECT_EQ(log.readAll().toStdString(), "$L,5\r\n$L,6\r\n$L,7\r\n$L,8\r\n");
    QString error;
    // A path whose folder does not exist makes saveLog return false and fill the error text.
    EXPECT_FALSE(console.saveLog(dir.path() + "/no/such/folder/x.log", &error));
    EXPECT_FALSE(error.isEmpty());

    // Clearing also resets the dropped count, not only the rows.
    console.clear();
    EXPECT_EQ(console.rowCount(), 0);
    EXPECT_EQ(console.dropped(), 0u);
}

// decoder is declared after console and messages so that both exist before it is built with
// references to them.
class DecoderTest : public ::testing::Test {
protected:
    DecoderTest() { decoder.setMessages(demo.layouts()); }

    // Renders the sample values of a title from the catalog; an unknown title fails the
    // expectation and gives an empty string.
    std::string sample(std::string_view title)
    {
        const SentenceLayout *layout = decoder.catalog().find(title);
        EXPECT_TRUE(layout) << title;
        return layout ? renderSentence(*layout, sampleValues(*layout)) : std::string();
    }
    const MessageActivity &row(std::string_view title)
    {
        const int r = messages.rowOf(title);
        EXPECT_GE(r, 0) << title;
        return *messages.activity(r);
    }

    test::DemoDefinitions demo;
    TrafficConsole console;
    DecodedMessagesModel messages;
    MonitorDecoder decoder{console, messages};
};

TEST_F(DecoderTest, CountsRatesAndTellsWhatDoesNotMatchTheProject)
{
    QAbstractItemModelTester tester(&messages, QAbstractItemModelTester::FailureReportingMode::Warning);
    // FIX arrives once a second for 4 seconds, each sentence split after 10 bytes, so the decoder
    // must join reads before counting.
    const std::string fix = sample("FIX");
    // One a second, the line cut anywhere.
    for (qint64 second = 0; second < 4; ++second) {
        decoder.received(fix.substr(0, 10), second * 1000);
        decoder.received(fix.substr(10), second * 1000);
    }
    // A built-in sentence, one of ours with a bad checksum, one that does not
    // read against its definition (a letter where a position belongs).
    std::string builtIn = "$GPGGA,1,2";
    appendChecksumTail(builtIn, sentenceChecksum("GPGGA,1,2"));
    // One read with two GPGGA sentences; the second carries checksum 00, which does not match, so
    // GPGGA gets 2 counts and 1 checksum error.
    decoder.received(builtIn + "$GPGGA,1,2*00\r\n", 4000);
    std::string bad = fix;
    // Swaps one character of the checksum field for a digit it is not, so the checksum no longer
    // matches.
    bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';
    decoder.received(bad, 4000);
    // 48O7 has a letter O where a digit belongs, so LAT fails to read although the checksum is
    // right.
    std::string wrong = "FIX,123519.00,48O7.0380,N,01131.0000,E,7,7,,,,";
    wrong = "$" + wrong;
    appendChecksumTail(wrong, sentenceChecksum(std::string_view(wrong).substr(1)));
    decoder.received(wrong, 5000);
    decoder.flush();

    // Only FIX and GPGGA get rows: FIX counts 4 good, 1 bad checksum and 1 unreadable, making 6.
    ASSERT_EQ(messages.rowCount(), 2);
    const MessageActivity &f = row("FIX");
    EXPECT_EQ(f.count, 6u);
    EXPECT_EQ(f.checksumErrors, 1u);
    EXPECT_EQ(f.readErrors, 1u);
    EXPECT_EQ(f.problem, "LAT: not a position in degrees and minutes");
    EXPECT_DOUBLE_EQ(f.rate(), 1.0);
    const int fixRow = messages.rowOf("FIX");
    EXPECT_EQ(messages.data(messages.index(fixRow, DecodedMessagesModel::StatusColumn)).toString(),
              "does not match the project: LAT: not a position in degrees and minutes");
    EXPECT_TRUE(messages.data(messages.index(fixRow, 0), DecodedMessagesModel::ProblemRole).toBool());

    const MessageActivity &gga = row("GPGGA");
    EXPECT_EQ(gga.count, 2u);
    EXPECT_EQ(gga.checksumErrors, 1u);
    EXPECT_EQ(DecodedMessagesModel::statusText(gga), "not in the project");

    // The console has every sentence with its mark, in order.
    ASSERT_EQ(console.rowCount(), 8);
    EXPECT_EQ(console.line(0).checksum, ChecksumMark::Ok);
    EXPECT_EQ(console.line(0).title, "FIX");
    EXPECT_EQ(console.line(5).checksum, ChecksumMark::Bad);
    EXPECT_EQ(console.line(6).checksum, ChecksumMark::Bad);
    EXPECT_EQ(decoder.sentences(), 8u);

    // A good sentence again: the mark goes, the counts stay.
    decoder.received(fix, 6000);
    decoder.flush();
    EXPECT_TRUE(row("FIX").problem.empty());
    EXPECT_EQ(DecodedMessagesModel::statusText(row("FIX")), "matches the project");
    EXPECT_EQ(row("FIX").readErrors, 1u);
}

TEST_F(DecoderTest, TheValuesOfAMessageShowByElementWithItsRepetitions)
{
    decoder.received(sample("SVS"), 0);
    decoder.flush();
    MessageValuesModel values(messages);
    QAbstractItemModelTester tester(&values, QAbstractItemModelTester::FailureReportingMode::Warning);
    values.setRow(messages.rowOf("SVS"));
    // UTC2, NUSED, #NSAT with its two repetitions, then the optional elements.
    ASSERT_EQ(values.rowCount(), 5);
    auto cell = [&values](const QModelIndex &index, int column) {
        return values.data(values.index(index.row(), column, index.parent())).toString();
    };
    // Row 2 is the counter; its value 2 gives two child repetitions of 5 elements each.
    const QModelIndex counter = values.index(2, 0);
    EXPECT_EQ(cell(values.index(0, 0), MessageValuesModel::TextColumn), "123519");
    EXPECT_EQ(cell(counter, MessageValuesModel::ValueColumn), "2");
    ASSERT_EQ(values.rowCount(counter), 2);
    const QModelIndex second = values.index(1, 0, counter);
    ASSERT_EQ(values.rowCount(second), 5);
    EXPECT_EQ(cell(values.index(0, 0, second), MessageValuesModel::TextColumn), "8");
    EXPECT_TRUE(cell(values.index(3, 0, second), MessageValuesModel::ElementColumn).startsWith("["))
        << "an optional element shows in brackets";

    // The next sentence with the same shape changes values in place.
    QSignalSpy reset(&values, &QAbstractItemModel::modelReset);
    const SentenceLayout &svs = *decoder.catalog().find("SVS");
    decoder.received(renderSentence(svs, liveValues(svs, 5.0, 101500.0)), 1000);
    decoder.flush();
    values.refresh();
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(cell(values.index(0, 0), MessageValuesModel::TextColumn), "101500");

    // Another sentence: its text.
    decoder.received("$GPGGA,1,2*7A\r\n", 2000);
    decoder.flush();
    values.setRow(messages.rowOf("GPGGA"));
    ASSERT_EQ(values.rowCount(), 1);
    EXPECT_EQ(cell(values.index(0, 0), MessageValuesModel::TextColumn), "$GPGGA,1,2*7A");
}

} // namespace
} // namespace rvf
