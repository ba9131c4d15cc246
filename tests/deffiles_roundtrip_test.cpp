// Text written by the writer reads back into the same messages, except for
// what the format cannot carry.

#include "MessageFileReader.h"
#include "MessageWriter.h"
#include "TestSupport.h"
#include "TypeTables.h"

#include <gtest/gtest.h>

#include <limits>

using namespace rvf;

namespace {

// Reads every message from the given bytes; the file name in the ReportContext only labels
// warnings, which go to log when one is given.
std::vector<MessageDef> readAll(const std::string &bytes, WarningLog *log = nullptr)
{
    BlockReader reader(bytes);
    return readMessages(reader, ReportContext{log, "x.mdf", {}});
}

} // namespace

// Writing the demo's messages must give back the exact file bytes, so the demo file has to be in
// the writer's own form, including its CRLF line ends, and must read without a single warning.
TEST(RoundTrip, DemoFileIsWrittenBackByteForByte)
{
    const std::string original = test::readBytes(test::examplePath("demo/demo.mdf"));
    WarningLog log;
    auto messages = readAll(original, &log);
    EXPECT_TRUE(log.empty()) << log.text();
    EXPECT_GE(messages.size(), 8u);
    EXPECT_EQ(writeMessageDefs(messages), original);
}

// The fixtures are compared read against read rather than against their bytes, since the writer's
// line ends can differ from those the file names point to.
TEST(RoundTrip, HandWrittenFixturesReadBackTheSame)
{
    for (const char *name : {"messages_lf.mdf", "messages_crcrlf.mdf"}) {
        auto first = readAll(test::readBytes(test::dataPath(name)));
        // A second write of the re-read messages must equal this text, so one read and write
        // already reaches a fixed point.
        const std::string text = writeMessageDefs(first);
        WarningLog log;
        const auto second = readAll(text, &log);
        EXPECT_TRUE(log.empty()) << log.text();
        EXPECT_EQ(second, first) << name;
        // A copy of the const second is written, as every call here hands the writer a non-const
        // vector.
        auto again = second;
        EXPECT_EQ(writeMessageDefs(again), text) << name;
    }
}

TEST(RoundTrip, WhatTheFormatCannotCarry)
{
    using namespace MessageFlags;
    // change builds the original from a message titled ABC; expect edits a copy of that original
    // into what reading the written text should give.
    struct Case {
        const char *what;
        void (*change)(MessageDef &original);
        void (*expect)(MessageDef &readBack);
    };
    const Case cases[] = {
        {"constants come back ahead of the parameters",
         [](MessageDef &m) {
             // Constants read back ahead of parameters, so the original order P, C comes back as
             // C, P, which the swap in expect reproduces.
             m.typeFlags = Input | Ascii | KelvornHeader;
             MessageItem p;
             p.name = "P";
             m.addItem(p);
             MessageItem c;
             c.name = "C";
             c.constValue = "1";
             c.itemFlags = ItemFlags::Constant;
             m.addItem(c);
         },
         [](MessageDef &m) {
             std::swap(m.item(0), m.item(1));
         }},
        {"a counter loses its group and optional marks",
         [](MessageDef &m) {
             MessageItem n;
             n.name = "N";
             // Only the group and optional marks are lost; repeatCount stays 4 in the expected
             // message.
             n.itemFlags = ItemFlags::Counter | ItemFlags::GroupStart | ItemFlags::Optional | ItemFlags::GroupEnd;
             n.repeatCount = 4;
             m.addItem(n);
         },
         [](MessageDef &m) { m.item(0).itemFlags = ItemFlags::Counter; }},
        {"zero digits before the point become leading zeros",
         [](MessageDef &m) {
             MessageItem p;
             p.name = "P";
             // Zero digits before the point reads back as digitsBefore -1 with leadingZeros 1.
             p.digitsBefore = 0;
             m.addItem(p);
         },
         [](MessageDef &m) {
             m.item(0).digitsBefore = -1;
             m.item(0).leadingZeros = 1;
         }},
        {"the identifier survives only for output, commands only for foreign headers",
         [](MessageDef &m) {
             // With an input type and the KelvornHeader flag, both the identifier and the query
             // command are dropped.
             m.typeFlags = Input | Ascii | KelvornHeader;
             m.setIdentifier("7");
             m.setQueryCommand("Q");
         },
         [](MessageDef &m) {
             m.setIdentifier("");
             m.setQueryCommand("");
         }},
        {"both bits of a pair come back as the one the words say",
         [](MessageDef &m) { m.typeFlags = Input | Output | Ascii | Binary | KelvornHeader | OtherHeader; },
         [](MessageDef &m) { m.typeFlags = Input | Ascii | KelvornHeader; }},
        {"description line breaks and blanks in single values are lost",
         [](MessageDef &m) {
             // The CRLF inside the description is dropped without a blank, giving "twolines", and
             // the blank after the comma in the acknowledgment is removed.
             m.setDescription("two\r\nlines");
             m.setAck("RIVAZ, ACK");
         },
         [](MessageDef &m) {
             m.setDescription("twolines");
             m.setAck("RIVAZ,ACK");
         }},
        {"links to data items are not written",
         [](MessageDef &m) {
             // Static, so the pointer stays valid after the lambda returns; the link itself is
             // never written and reads back null.
             static const DataField field("P");
             MessageItem p;
             p.name = "P";
             p.dataField = &field;
             m.addItem(p);
         },
         [](MessageDef &m) { m.item(0).dataField = nullptr; }},
    };
    for (const Case &c : cases) {
        MessageDef original;
        original.setTitle("ABC");
        c.change(original);
        // expected starts as a full copy of original, so each expect only has to state what
        // changes.
        MessageDef expected = original;
        c.expect(expected);
        std::vector<MessageDef> one{original};
        const auto back = readAll(writeMessageDefs(one));
        ASSERT_EQ(back.size(), 1u) << c.what;
        EXPECT_EQ(back[0], expected) << c.what;
    }
}

// Multipliers that six significant digits cannot carry are written with as
// many as they need: a save changes no multiplier, and none turns into "no
// multiplier" (1.0000001 once was written as 1).
TEST(RoundTrip, MultipliersComeBackExactly)
{
    // Each value needs more than six significant digits, or an exponent as 1e-300 does; 0.1 + 0.2
    // is 0.30000000000000004, and 1 plus epsilon differs from 1 only in the last bit.
    const double multipliers[] = {1.609344, 1.0000001, 123456789.0, 999999.5, 0.1 + 0.2, -1.609344,
                                  1.0 + std::numeric_limits<double>::epsilon(), 0.12345678, 1e-300};
    MessageDef message;
    message.setTitle("ABC");
    for (double multiplier : multipliers) {
        MessageItem item;
        // Taking itemCount before the add gives the names P0, P1, and so on, one per multiplier.
        item.name = "P" + std::to_string(message.itemCount());
        item.multiplier = multiplier;
        item.digitsAfter = 3;
        message.addItem(item);
    }
    std::vector<MessageDef> one{message};
    const std::string text = writeMessageDefs(one);
    const auto back = readAll(text);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].itemCount(), message.itemCount()) << text;
    for (int i = 0; i < message.itemCount(); ++i)
        EXPECT_EQ(back[0].item(i).multiplier, message.item(i).multiplier) << text;
    EXPECT_EQ(back[0], message);
}

// Inputs the fuzzer found where reader and writer disagreed. After one round
// the messages are a fixed point; where nothing the format cannot carry is
// involved, the first round already gives the same messages.
// What the format cannot carry through more than one round, pinned so that
// it stays as files written before rely on: a message read with both words
// of a pair is written with the first word's name but the second's sections
// (Output and OtherHeader are tested by themselves), and a list longer than a
// physical line is written in one line all the same.
TEST(RoundTrip, BothWordsOfAPairAndLongLists)
{
    // The input uses bare LF and both words of each pair; the written text must use CRLF, name
    // only input and kelvorn, and still keep the Identifier and Query command sections that a
    // plain input, kelvorn message loses.
    auto both = readAll("Command:\nABC\nType:\noutputinput,ascii,kelvornother\nIdentifier:\n7\nQuery command:\nQ\n");
    ASSERT_EQ(both.size(), 1u);
    const std::string written = writeMessageDefs(both);
    EXPECT_NE(written.find("Type:\r\ninput,ascii,kelvorn\r\n"), std::string::npos);
    EXPECT_NE(written.find("Identifier:\r\n7\r\n"), std::string::npos);
    EXPECT_NE(written.find("Query command:\r\nQ\r\n"), std::string::npos);

    MessageDef longList;
    longList.setTitle("LNG");
    for (int i = 0; i < 100; ++i) {
        MessageItem item;
        item.name = "PARAMETER_" + std::to_string(i);
        item.conversion = 10;
        item.digitsBefore = 4;
        item.digitsAfter = 2;
        longList.addItem(item);
    }
    std::vector<MessageDef> one{longList};
    const std::string text = writeMessageDefs(one);
    // 21 is the length of "Setting parameters:\r\n", so list is where the written list starts.
    const std::size_t list = text.find("Setting parameters:\r\n") + 21;
    // The list's line runs at least 2048 characters before its CRLF.
    EXPECT_GT(text.find("\r\n", list) - list, 2047u); // one line, as the format has it
    const auto back = readAll(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].itemCount(), 100); // the reader joins the pieces again
}

TEST(RoundTrip, FuzzFoundInputsSurviveTheRound)
{
    // messages is how many messages the first read must give; sameAfterOneRound is false where the
    // first round itself changes something.
    struct Case {
        const char *what;
        std::string input;
        std::size_t messages;
        bool sameAfterOneRound;
    };
    // A minimal header of one valid output message, which every case that expects a message builds
    // on.
    const std::string head = "Command:\nABC\nType:\noutput,ascii,kelvorn\n";
    const Case cases[] = {
        {"a comment behind a bare CR is no title", "i\r\nCommand:\r; @a", 0, true},
        {"a comment behind a bare CR is no value", head + "Identifier:\r//7\n", 1, true},
        {"an element that sets nothing is skipped", head + "Setting parameters:\n*,LAT,(),LON\n", 1, true},
        {"marks before a \"*\" without a number", head + "Setting parameters:\n{LAT,LON}*,[ALT]*x,(}*\n", 1, true},
        {"a counter keeps no marks in its name", head + "Setting parameters:\n#}},2,#{{[[N]]}},3\n", 1, false},
        {"a cut name ends in no mark",
         head + "Setting parameters:\n" + std::string(62, 'N') + "}}}X,[" + std::string(61, 'O') + "]]P\n", 1, true},
        {"a title that compacts to a comment", "Command:\n/\t/\n", 0, true},
        {"a title that compacts to a keyword", "Command:\nT\type:\n", 0, true},
        {"a list that compacts to a keyword", head + "Setting parameters:\nT\type:\n", 1, true},
        {"a name like a comment comes to the list's start", head + "Setting parameters:\n*#N,//12,{S,R}\n", 1, true},
        {"values that come to start like a comment", head + "Acknowledgment:\n/ /A\nDescription:\n/\n/x\n", 1, true},
    };
    for (const Case &c : cases) {
        auto first = readAll(c.input);
        ASSERT_EQ(first.size(), c.messages) << c.what;
        // Every case must keep its message count through a write and a read, even where other
        // details change.
        auto second = readAll(writeMessageDefs(first));
        ASSERT_EQ(second.size(), first.size()) << c.what;
        if (c.sameAfterOneRound) {
            EXPECT_EQ(second, first) << c.what;
        }
        // Item names must survive the first round in every case, including the counter case whose
        // flags change.
        for (std::size_t i = 0; i < first.size(); ++i) {
            ASSERT_EQ(second[i].itemCount(), first[i].itemCount()) << c.what;
            for (int k = 0; k < first[i].itemCount(); ++k)
                EXPECT_EQ(second[i].item(k).name, first[i].item(k).name) << c.what;
        }
        // For all cases a second round changes nothing, so the messages are a fixed point after
        // one round.
        auto third = readAll(writeMessageDefs(second));
        EXPECT_EQ(third, second) << c.what;
    }
}

TEST(RoundTrip, ListsThatStartLikeACommentOrKeywordAreKept)
{
    // names are the item names the first read must give, and writtenList is the exact list line
    // the writer must produce.
    struct Case {
        const char *input;
        std::vector<std::string> names;
        const char *writtenList;
    };
    const std::string in = "Command:\nABC\nType:\ninput,ascii,kelvorn\n";
    // An opening "()" comes back written as "*", as the third case shows, while names that look
    // like a comment or a keyword stay as they are.
    const Case cases[] = {
        {"Setting parameters:\n*,//12,B\n", {"//12", "B"}, "*,//12,B"},
        {"Setting parameters:\n*,;x\n", {";x"}, "*,;x"},
        {"Setting parameters:\n(),Note:x\n", {"Note:x"}, "*,Note:x"},
        {"Constants:\n=,;C=1,D\n", {";C", "D"}, "=,;C=1,D"},
        {"Constants:\n=,Command:=2\n", {"Command:"}, "=,Command:=2"},
    };
    for (const Case &c : cases) {
        auto first = readAll(in + c.input);
        ASSERT_EQ(first.size(), 1u) << c.input;
        std::vector<std::string> names;
        for (const MessageItem &item : first[0].items())
            names.push_back(item.name);
        EXPECT_EQ(names, c.names) << c.input;
        const std::string text = writeMessageDefs(first);
        // The list must appear as a whole line between CRLFs, so it cannot be glued onto a section
        // name or split.
        EXPECT_NE(text.find(std::string("\r\n") + c.writtenList + "\r\n"), std::string::npos) << text;
        // Reading the written text must give exactly the first read, so these names also survive a
        // second round.
        EXPECT_EQ(readAll(text), first) << c.input;
    }
}
