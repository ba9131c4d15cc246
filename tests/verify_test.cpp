// Verify's comparison: the demo's messages as a receiver would run them,
// against the same messages changed as a user changes a project.

#include "ImageComparison.h"
#include "support/DemoLayouts.h"

#include <gtest/gtest.h>

#include <functional>

namespace rvf {
namespace {

// Returns the first message whose title matches; an unknown title throws, which fails the test
// that asked instead of handing back a bad reference.
MessageDef &message(std::vector<MessageDef> &messages, std::string_view title)
{
    for (MessageDef &m : messages)
        if (m.title() == title)
            return m;
    throw std::runtime_error("no message " + std::string(title));
}

// Walks the items through itemCount and item(i), first match by name wins; an unknown name throws
// as in message.
MessageItem &item(MessageDef &m, std::string_view name)
{
    for (int i = 0; i < m.itemCount(); ++i)
        if (m.item(i).name == name)
            return m.item(i);
    throw std::runtime_error("no item " + std::string(name));
}

// Builds the pointer list comparedMessagesOf takes; the pointers point into messages, so that
// vector must not change size while they are in use.
std::vector<ComparedMessage> compared(const std::vector<MessageDef> &messages)
{
    std::vector<const MessageDef *> defs;
    for (const MessageDef &m : messages)
        defs.push_back(&m);
    return comparedMessagesOf(defs);
}

// The lines of the messages that are not the same.
std::vector<std::string> notSame(const ImageComparison &comparison)
{
    std::vector<std::string> lines;
    // Keeps the comparison's order and skips only Same, so messages that differ and messages on
    // one side only are both returned.
    for (const MessageComparison &m : comparison.messages)
        if (m.state != MessageComparison::State::Same)
            lines.push_back(comparisonLine(m));
    return lines;
}

// Two separately built demo sets stand for the receiver and an unchanged project.
TEST(Verify, TheSameMessagesAreTheSame)
{
    test::DemoDefinitions receiver, project;
    const ImageComparison comparison = compareImages(compared(receiver.messages), compared(project.messages));
    EXPECT_TRUE(comparison.same());
    // One comparison per project message; ASSERT stops here, so front and back below never read an
    // empty vector.
    ASSERT_EQ(comparison.messages.size(), project.messages.size());
    EXPECT_EQ(comparisonLine(comparison.messages.front()), "FIX: same");
    EXPECT_EQ(comparisonLine(comparison.messages.back()), "PAUX,R07: same");
}

// Each change a user makes to one message shows as that message alone, with
// exactly what the receiver would do otherwise.
TEST(Verify, EachChangeShowsAsWhatDiffersInItsMessage)
{
    using Change = std::function<void(std::vector<MessageDef> &)>;
    // what labels the trace, project edits the project's messages only, and line is the single
    // comparison line expected for the edited message.
    struct Case {
        const char *what;
        Change project;
        std::string line;
    };
    // Each expected line names the element by its position counted from 1 and shows receiver ->
    // project; in the first case, two decimals instead of three also narrow TOW's width from 10 to
    // 9.
    const std::vector<Case> cases = {
        {"decimals and so the width of a real",
         [](auto &m) { item(message(m, "TIM"), "TOW").digitsAfter = 2; },
         "TIM: differs: element 8 TOW: width 10 -> 9, decimals 3 -> 2"},
        {"the format of a whole number",
         [](auto &m) { item(message(m, "TIM"), "DAY").formatIndex = 1; },
         "TIM: differs: element 2 DAY: radix 0 -> 16"},
        {"the conversion",
         [](auto &m) { item(message(m, "STA"), "TEMP").conversion = 9; },
         "STA: differs: element 10 TEMP: conversion 1 -> 9"},
        {"sign, optional and multiplier at once",
         [](auto &m) {
             MessageItem &cog = item(message(m, "SPD"), "COG");
             cog.mandatorySign = 1;
             cog.itemFlags |= ItemFlags::Optional;
             cog.multiplier = 0.5;
         },
         "SPD: differs: element 1 COG: sign no -> yes, optional no -> yes, multiplier 1 -> 0.5"},
        {"what the receiver is not given: a description, a counter's repeat count in the file",
         [](auto &m) {
             message(m, "CHS").setDescription("channels");
             item(message(m, "CHS"), "NCH").repeatCount = 8;
         },
         "CHS: same"},
        {"the members of a group",
         [](auto &m) {
             MessageDef &svs = message(m, "SVS");
             // Moving the group end from SVUSE to SVSNR shortens the group starting at SVPRN from
             // 5 elements to 4, while its repeat of 12 and reference of 2 stay the same.
             item(svs, "SVUSE").itemFlags &= ~ItemFlags::GroupEnd;
             item(svs, "SVSNR").itemFlags |= ItemFlags::GroupEnd;
         },
         "SVS: differs: element 3 SVPRN: group length 5, repeat 12, reference 2 -> length 4, repeat 12, reference 2"},
        {"the sentence head, paired by the short title",
         [](auto &m) { message(m, "TIM").setTitle("RIVAZ,TIM"); },
         "RIVAZ,TIM: differs: head \"$TIM,\" -> \"$RIVAZ,TIM,\""},
        {"coding and direction",
         [](auto &m) {
             MessageDef &fix = message(m, "FIX");
             fix.typeFlags = (fix.typeFlags & ~(MessageFlags::Output | MessageFlags::Ascii)) | MessageFlags::Input |
                             MessageFlags::Binary;
         },
         // Elements with a conversion of their own keep it; the others take
         // the binary default of their data type.
         "FIX: differs: coding ASCII -> binary, direction output -> input; element 6 FIXQ: conversion 0 -> 5; "
         "element 7 NUSED: conversion 0 -> 5; element 11 REFID: conversion 0 -> 5"},
        {"commands and confirmations",
         [](auto &m) {
             // Changes the query command, drops the ack and replaces the nak; all three show on
             // one line, with none for the dropped ack.
             MessageDef &us1 = message(m, "GPUSR,US1");
             us1.setQueryCommand("$PUSRQ,U01");
             us1.ack.reset();
             us1.setNak("PUSR,NO");
         },
         "GPUSR,US1: differs: query command \"$PUSRQ,US1\" -> \"$PUSRQ,U01\", ack \"PUSR,OK\" -> none, nak "
         "\"PUSR,ERR\" -> \"PUSR,NO\""},
        {"a constant's value",
         [](auto &m) { item(message(m, "CFG"), "MODE").constValue = "3"; },
         "CFG: differs: element 1 MODE: constant \"2\" -> \"3\""},
        {"an element added in the middle: the others still pair",
         [](auto &m) {
             // Inserts a copy of PDOP as the third element under the new name GDOP and rebuilds
             // the item list, so only GDOP is reported and the later elements still pair with the
             // receiver's.
             MessageDef &qlt = message(m, "QLT");
             std::vector<MessageItem> items = qlt.items();
             items.insert(items.begin() + 2, item(qlt, "PDOP"));
             items[2].name = "GDOP";
             qlt.removeAllItems();
             for (MessageItem &i : items)
                 qlt.addItem(i);
         },
         "QLT: differs: element 3 GDOP only in the project"},
        {"an element removed",
         [](auto &m) {
             // Removing the first element, SITE, is reported at its receiver position, and the
             // elements after it still pair, since one line is expected.
             MessageDef &sit = message(m, "SIT");
             std::vector<MessageItem> items = sit.items();
             items.erase(items.begin());
             sit.removeAllItems();
             for (MessageItem &i : items)
                 sit.addItem(i);
         },
         "SIT: differs: element 1 SITE only on the receiver"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh definitions for every case, so one case's edits never reach the next.
        test::DemoDefinitions receiver, project;
        c.project(project.messages);
        // Relinking runs after the edit, so compareImages sees the edited project items linked to
        // the project dictionary; the receiver side is left as built.
        for (MessageDef &m : project.messages)
            linkItems(m, project.dictionary);
        const ImageComparison comparison = compareImages(compared(receiver.messages), compared(project.messages));
        const std::vector<std::string> lines = notSame(comparison);
        // A case expecting ": same" must leave every message Same; the streamed front() is
        // evaluated only when the expectation fails, and then lines is not empty.
        if (c.line.ends_with(": same")) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        // Exactly one message may differ, the edited one.
        ASSERT_EQ(lines.size(), 1u) << lines.front();
        EXPECT_EQ(lines.front(), c.line);
        // That single difference also makes the whole comparison not the same.
        EXPECT_FALSE(comparison.same());
    }
}

TEST(Verify, MessagesOnOneSideOnly)
{
    test::DemoDefinitions receiver, project;
    // Dropping the first receiver message and the last project message leaves one message on each
    // side only.
    receiver.messages.erase(receiver.messages.begin()); // FIX only in the project
    project.messages.pop_back();                        // PAUX,R07 only on the receiver
    const ImageComparison comparison = compareImages(compared(receiver.messages), compared(project.messages));
    EXPECT_EQ(notSame(comparison), (std::vector<std::string>{"FIX: only in the project",
                                                             "PAUX,R07: only on the receiver"}));
    // Project messages come first in project order, followed by messages found only on the
    // receiver.
    EXPECT_EQ(comparison.messages.front().title, "FIX") << "project order, then the receiver's own";
    EXPECT_EQ(comparison.messages.back().title, "PAUX,R07");

    // A receiver that stores no image runs none of them.
    const ImageComparison empty = compareImages({}, compared(project.messages));
    // Against an empty receiver every project message is reported as not the same, while two empty
    // sides compare as the same.
    EXPECT_FALSE(empty.same());
    EXPECT_EQ(notSame(empty).size(), project.messages.size());
    EXPECT_TRUE(compareImages({}, {}).same());
}

// What a receiver storing the packed files runs is what the project it came
// from runs: the files read back give the same messages.
TEST(Verify, TheReceiversFilesReadAsTheProject)
{
    test::DemoDefinitions project;
    // The demo's three packed files, read in the order PackedFiles takes them.
    const PackedFiles files{test::readBytes(test::examplePath("demo/demo.mdf")),
                            test::readBytes(test::examplePath("demo/demo.rdf")),
                            test::readBytes(test::examplePath("demo/demo.kel"))};
    // Reading the packed files back must give messages equal to the project's own.
    EXPECT_TRUE(compareImages(comparedMessagesOf(files), compared(project.messages)).same());
    // No files give no messages at all.
    EXPECT_TRUE(comparedMessagesOf(PackedFiles{}).empty());
}

} // namespace
} // namespace rvf
