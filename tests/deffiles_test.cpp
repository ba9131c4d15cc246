/*
 * Unit tests for the definition-file toolkit, covering text scanning, cutting files into
 * keyword-led blocks, whole-file reading, warning lines, receiver data-file parsing,
 * message-definition parsing, and writing and printing messages. The parsing cases go through
 * small helpers. These helpers build a ReportContext around a fresh WarningLog and return the
 * parsed value together with the warning lines, so each case checks both. Fixture cases load the
 * same content saved with different line ends and expect identical results. Writer cases build
 * MessageDef values in code and compare the exact CR LF text produced.
 */
#include "BlockReader.h"
#include "DataFileReader.h"
#include "ErrorReport.h"
#include "FileAccess.h"
#include "MessageFileReader.h"
#include "MessageWriter.h"
#include "TestSupport.h"
#include "TextScan.h"
#include "TypeTables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace rvf;
using namespace std::string_literals;

namespace {

// Collects every block until the reader returns an empty optional. `messages` chooses whether
// blocks start at message keywords or at data keywords.
std::vector<std::string> blocksOf(const std::string &bytes, bool messages = true)
{
    BlockReader reader(bytes);
    std::vector<std::string> blocks;
    // The ternary is evaluated on each pass, but `messages` never changes, so one reader stays in
    // one mode from start to end.
    while (auto block = messages ? reader.readNextMessageBlock() : reader.readNextDataBlock())
        blocks.emplace_back(*block);
    return blocks;
}

// Pairs a parsed message with the warnings its parsing logged, so one call can check both.
struct Parsed {
    MessageDef message;
    std::vector<std::string> warnings;
};

// Parses a single message block with its own log, so warnings from one case never leak into
// another.
Parsed parseMessage(const std::string &text)
{
    WarningLog log;
    // The names given here become the file suffix of warnings, for example " MDF File: m.mdf" for
    // message-file errors.
    const ReportContext context{&log, "m.mdf", "d.rdf"};
    Parsed parsed;
    parseMessageBlock(parsed.message, text, context);
    parsed.warnings = log.lines();
    return parsed;
}

// Wraps one parameter element in a minimal message with a title and a Type section. The type
// decides whether ASCII or binary conversion names are recognised.
MessageItem parseElement(const std::string &element, const std::string &type = "output,ascii,kelvorn")
{
    // Type comes before the list because a list is read with the type known at that point, as
    // ListBeforeTypeIsReadAsAscii shows.
    const Parsed parsed = parseMessage("Command:\nABC\nType:\n" + type + "\nSetting parameters:\n" + element + "\n");
    EXPECT_EQ(parsed.message.itemCount(), 1) << element;
    // When parsing produced no item, the failed EXPECT above is recorded and a default item is
    // returned instead of reading item(0) of an empty message.
    return parsed.message.itemCount() ? parsed.message.item(0) : MessageItem{};
}

} // namespace

// skipSpace gives the index of the first character that is not space, tab, CR or LF, or npos when
// there is none. lastNonSpace gives the index of the last such character.
TEST(TextScan, SpacesCommentsAndCompaction)
{
    // Four blank characters precede the X, so the result is index 4.
    EXPECT_EQ(skipSpace(" \t\r\nX"), 4u);
    EXPECT_EQ(skipSpace(" \t "), npos);
    EXPECT_EQ(skipSpace(""), npos);
    EXPECT_EQ(skipSpace("\v\f"), 0u); // only the four blank characters count
    EXPECT_EQ(lastNonSpace("ab \r\n"), 1u);
    EXPECT_EQ(lastNonSpace(" "), npos);

    // Blanks are removed and reading stops at the first of the given end characters: " x . xx \n
    // next" becomes "x.xx" and never reaches "next".
    EXPECT_EQ(compactText(" x . xx \n next", '\n', '\r'), "x.xx");
    // With no end characters given, the newline is just another blank, so the two lines join into
    // "abcd".
    EXPECT_EQ(compactText(" a b\nc d "), "abcd");
    // A byte above 127 and a vertical tab are not blanks and survive unchanged.
    EXPECT_EQ(compactText("\xA0" "a\vb"), "\xA0" "a\vb");

    // A comment line is one whose first non-blank text is ';' or "//".
    EXPECT_TRUE(isCommentLine("  ; x"));
    EXPECT_TRUE(isCommentLine("\t// x"));
    EXPECT_FALSE(isCommentLine("/ x"));
    // A ';' after other text does not make a comment line.
    EXPECT_FALSE(isCommentLine("x ; y"));

    const std::string text = "; one\n  // two\n; three\n  value\n";
    // The result is the first non-blank character of the first line that is not a comment, here
    // the 'v' of the indented "value".
    EXPECT_EQ(skipCommentLines(text), text.find("value"));
    EXPECT_EQ(skipCommentLines("; only comments"), npos);
}

// Each matcher returns the keyword's position in its own keyword table, or -1 when there is no
// match. The two tables differ, so "Type:" is 2 for messages but 1 for data.
TEST(TextScan, KeywordMatching)
{
    // `message` and `data` hold the expected results of matchMessageKeyword and matchDataKeyword.
    struct Case {
        std::string line;
        int message;
        int data;
    };
    const std::vector<Case> cases = {
        {"Command:", 0, -1},
        {"   Command: trailing text", 0, -1},
        {"command:", -1, -1},
        {"Command", -1, -1},
        {"; Command:", -1, -1},
        {"// Data:", -1, -1},
        {"Type:", 2, 1},
        {"Description:", 3, 2},
        {"Non-Acknowledgment:", 7, -1},
        {"Set command:", 12, -1},
        {"Maxindex:", -1, 8},
        {"Identifier:x", 1, 4},
        {"", -1, -1},
    };
    // The cases show that leading blanks and text after the colon are accepted. Matching is case
    // sensitive and needs the colon, and commented lines never match.
    for (const Case &c : cases) {
        EXPECT_EQ(matchMessageKeyword(c.line), c.message) << c.line;
        EXPECT_EQ(matchDataKeyword(c.line), c.data) << c.line;
    }
}

// Blocks start at a keyword line, and every line end (LF, CR LF, CR CR LF) comes out as "\n".
// Blank lines are dropped, and an indented keyword line loses its outer blanks: "   Command:  y "
// becomes "Command:  y". A last line without a line end gains one.
TEST(BlockReader, CutsFilesIntoBlocks)
{
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<std::string> blocks;
    };
    // In the form-feed case, the whole line holding the form feed is dropped and ends the block.
    // "B" then opens the next block ahead of its keyword, just as lines before the first keyword
    // do.
    const std::vector<Case> cases = {
        {"blank line between messages, LF", "Command:\nA\n\nCommand:\nB\n",
         {"Command:\nA\n", "Command:\nB\n"}},
        {"CR LF", "Command:\r\nA\r\n\r\nCommand:\r\nB\r\n", {"Command:\nA\n", "Command:\nB\n"}},
        {"CR CR LF", "Command:\r\r\nA\r\r\n\r\r\nCommand:\r\r\nB\r\r\n", {"Command:\nA\n", "Command:\nB\n"}},
        {"indented keyword with text", "  Command: x\nA\n   Command:  y \nB", {"Command: x\nA\n", "Command:  y\nB\n"}},
        {"lower case and colon-less keywords start nothing", "Command:\nA\ncommand:\nCommand\n",
         {"Command:\nA\ncommand:\nCommand\n"}},
        {"commented keyword is in no block", "Command:\nA\n; Command:\n// Command:\nB\n", {"Command:\nA\nB\n"}},
        {"lines before the first keyword belong to the first block", "stray\nType:\nCommand:\nA\n",
         {"stray\nType:\nCommand:\nA\n"}},
        {"form feed ends a block, rest of its line dropped", "Command:\nA\nx\fy\nB\nCommand:\nC\nCommand:\nD\n",
         {"Command:\nA\n", "B\nCommand:\nC\n", "Command:\nD\n"}},
        {"writer's form-feed lines", "Command:\r\nA\r\n\r\n\r\n\f\r\nCommand:\r\nB\r\n\r\n\r\n\f\r\n",
         {"Command:\nA\n", "Command:\nB\n"}},
        {"only comments give an empty block", "; c\n\n", {""}},
        {"no keyword at all is one block", "A\nB", {"A\nB\n"}},
        {"a one-character line is kept", "Command:\nX\n", {"Command:\nX\n"}},
        {"empty file has no block", "", {}},
    };
    // A file with only comments still yields one empty block, while an empty file yields none.
    for (const Case &c : cases)
        EXPECT_EQ(blocksOf(c.bytes), c.blocks) << c.name;

    // In data mode, "Data:" starts the blocks instead of "Command:".
    EXPECT_EQ(blocksOf("Data:\nA\nData:\nB\n", false), (std::vector<std::string>{"Data:\nA\n", "Data:\nB\n"}));
}

// A line longer than 2047 characters is split into lines of at most 2047: 3000 characters arrive
// as 2047 and then 953.
TEST(BlockReader, LongLinesArriveInPiecesOf2047)
{
    const std::string line(3000, 'x');
    const auto blocks = blocksOf("Command:\n" + line + "\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], "Command:\n" + std::string(2047, 'x') + "\n" + std::string(953, 'x') + "\n");

    // The limit counts a CR LF pair as one character, as text-mode reading does.
    const std::string fits(2046, 'y');
    // Both 2046 and 2047 characters followed by CR LF come out as a single line, so the CR is
    // never counted against the 2047.
    EXPECT_EQ(blocksOf("Command:\r\n" + fits + "\r\n")[0], "Command:\n" + fits + "\n");
    const std::string exact(2047, 'z');
    EXPECT_EQ(blocksOf("Command:\r\n" + exact + "\r\n")[0], "Command:\n" + exact + "\n");
}

// The size limit holds for what is read, not for what the file system says:
// a file of exactly the limit is read, one byte more is refused, and a file
// that reports size 0 but has content (/proc) is read to its real end.
TEST(FileAccess, SizeLimitAndReportedSizes)
{
    // A temporary 10-byte file lets the limit be checked on both sides of its exact size.
    const std::string path = ::testing::TempDir() + "rvf_limit_test.bin";
    {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite("0123456789", 1, 10, f);
        std::fclose(f);
    }
    std::string why;
    // A limit equal to the file size still reads the whole file.
    EXPECT_EQ(readWholeFile(path, &why, 10), "0123456789");
    // One byte below the size, the call returns no value and writes the reason into `why`.
    EXPECT_FALSE(readWholeFile(path, &why, 9).has_value());
    EXPECT_EQ(why, "it is larger than 9 bytes");
    std::remove(path.c_str());

    // Without a limit argument the default limit applies, and the status file is read to its real
    // end.
    const auto status = readWholeFile("/proc/self/status", &why);
    ASSERT_TRUE(status.has_value()) << why;
    EXPECT_NE(status->find("Pid:"), std::string::npos);
    // The status text is longer than 16 bytes, so it is refused even though its reported size is
    // 0.
    EXPECT_FALSE(readWholeFile("/proc/self/status", &why, 16).has_value());

    EXPECT_FALSE(readWholeFile("", &why).has_value());
    // A directory is refused with its own reason; the reason for the empty path is not checked.
    EXPECT_FALSE(readWholeFile("/", &why).has_value());
    EXPECT_EQ(why, "it is a directory");
}

// reportError builds a line from the code's text, then " : " and the argument when one is given,
// then a suffix that names the file for the given kind. It appends that line to the log and also
// returns it.
TEST(ErrorReport, ComposesTheWarningLine)
{
    WarningLog log;
    const ReportContext context{&log, "proj.mdf", "rx.rdf"};
    EXPECT_EQ(reportError(context, ErrorCode::TitleTooLong, FileKind::MessageFile),
              "Title is too long MDF File: proj.mdf");
    // For the data-file kind, the suffix uses the context's data file name.
    EXPECT_EQ(reportError(context, ErrorCode::BadDataFormat, FileKind::DataFile, "Data:\nX\n"s),
              "Bad data format : Data:\nX\n Data File: rx.rdf");
    // The General kind adds no file suffix at all.
    EXPECT_EQ(reportError(context, ErrorCode::ConstantValueTooLong, FileKind::General, "v"s),
              "Constant value  is too long : v");
    // A code cast from 15 gives no message text, so only the separator and argument remain, and
    // the ProjectFile kind adds no suffix.
    EXPECT_EQ(reportError(context, static_cast<ErrorCode>(15), FileKind::ProjectFile, "p.prj"s), " : p.prj");
    // The log stores each line followed by CR LF, in the order reported.
    EXPECT_EQ(log.text(), "Title is too long MDF File: proj.mdf\r\n"
                          "Bad data format : Data:\nX\n Data File: rx.rdf\r\n"
                          "Constant value  is too long : v\r\n"
                          " : p.prj\r\n");
}

// The listener runs on every change to the log, including a clear.
TEST(WarningLog, AppendsLinesAndClears)
{
    WarningLog log;
    int notified = 0;
    log.setListener([&](const WarningLog &) { ++notified; });
    log.appendWarning("a");
    log.appendWarning("b");
    EXPECT_EQ(log.text(), "a\r\nb\r\n");
    log.clearWarnings();
    log.appendWarning("c");
    EXPECT_EQ(log.text(), "c\r\n");
    // Two appends, one clear and one more append make 4 calls.
    EXPECT_EQ(notified, 4);
}

// --- receiver data file ---------------------------------------------------

TEST(DataFileReader, TypeValues)
{
    // The Type value is a type name, optionally followed by ",counter" in exact lower case, with
    // blanks after the comma allowed. `counter` is the expected isCounter.
    struct Case {
        std::string value;
        std::uint32_t type;
        int counter;
    };
    // Unknown or lower-case names give 0, a third comma field makes the whole value give 0, and a
    // trailing empty field keeps the type.
    const std::vector<Case> cases = {
        {"T_LAT,counter", 13, 1}, {"T_LAT, counter", 13, 1}, {"T_LAT,Counter", 13, 0},
        {"T_LATX", 0, 0},         {"T_SREAL_NAT", 12, 0},    {"T_NAT,counter,x", 0, 0},
        {"T_LAT,", 13, 0},        {"t_lat", 0, 0},
    };
    for (const Case &c : cases) {
        DataField field;
        // An empty context is passed, since these cases check only the field.
        parseDataBlock(field, "Data:\nN\nType:\n" + c.value + "\n", {});
        EXPECT_EQ(field.type, c.type) << c.value;
        EXPECT_EQ(field.isCounter, c.counter) << c.value;
    }
}

// One block sets every data section, so each value's clean-up can be checked at once.
TEST(DataFileReader, SectionValues)
{
    WarningLog log;
    const ReportContext context{&log, {}, "d.rdf"};
    DataField field;
    parseDataBlock(field,
                   "Data:\nName^hidden\nGroup:\nSat^ellites\nRange:\n0..12^x\nFormat:\nx . xx\n"
                   "Default:\n1 2\nMaxindex:\n12abc\nMaxindex:\nnone\nIdentifier:\nS V\n"
                   "Description:\nline one\nline two\n",
                   context);
    // '^' and what follows are cut from the name and the range, but the group keeps them.
    EXPECT_EQ(field.name, "Name");
    EXPECT_EQ(field.group, "Sat^ellites");
    EXPECT_EQ(field.range, "0..12");
    EXPECT_EQ(field.format, "x.xx");
    // Default and Identifier are compacted like Format, so "1 2" becomes "12" and "S V" becomes
    // "SV".
    EXPECT_EQ(field.defaultValue, "12");
    // The number is read from the start of "12abc"; the second Maxindex value "none" leaves it at
    // 12.
    EXPECT_EQ(field.maxIndex, 12);
    EXPECT_EQ(field.identifier, "SV");
    // Each description line is kept with CR LF after it.
    EXPECT_EQ(field.description, "line one\r\nline two\r\n");
    EXPECT_TRUE(log.empty());
}

TEST(DataFileReader, EmptySectionsAndKeywordAtTheEnd)
{
    DataField field;
    // "Type:" directly followed by "Description:": only the description counts,
    // and a keyword ending the block leaves its field alone.
    parseDataBlock(field, "Data:\nN\nType:\nDescription:\nT_LAT\nIdentifier:\nX\nGroup:\n", {});
    // The Type section is empty because Description follows at once, so the type stays 0.
    EXPECT_EQ(field.type, 0u);
    // The text after Description is taken as description even though it looks like a type name.
    EXPECT_EQ(field.description, "T_LAT\r\n");
    EXPECT_FALSE(field.group.has_value());
    EXPECT_FALSE(field.range.has_value());
}

// Names and identifiers are cut to 63 characters, and each cut logs a warning that quotes the full
// value.
TEST(DataFileReader, OverLongValuesAreCutAndReported)
{
    WarningLog log;
    const ReportContext context{&log, {}, "d.rdf"};
    DataField field;
    const std::string name(70, 'n'), id(64, 'i');
    parseDataBlock(field, "Data:\n" + name + "\nIdentifier:\n" + id + "\n", context);
    EXPECT_EQ(field.name, std::string(63, 'n'));
    EXPECT_EQ(field.identifier, std::string(63, 'i'));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Paramerer name is too long : " + name + " Data File: d.rdf",
                               "Message ID is too long : " + id + " Data File: d.rdf"}));
}

// Both fixtures must give the same two entries and the same single warning whatever their line
// ends.
TEST(DataFileReader, LoadsFixtureWithEveryLineEnd)
{
    for (const char *name : {"items_lf.rdf", "items_crcrlf.rdf"}) {
        WarningLog log;
        const ReportContext context{&log, {}, "items.rdf"};
        DataDictionary dictionary;
        ASSERT_TRUE(loadDataDictionaryFile(test::dataPath(name), dictionary, context));
        ASSERT_EQ(dictionary.size(), 2u) << name;
        // begin() yields NSAT, so it comes first in iteration order.
        const DataField &nsat = *dictionary.begin();
        EXPECT_EQ(nsat.identifier, "NSAT");
        EXPECT_EQ(nsat.isCounter, 1);
        EXPECT_EQ(nsat.maxIndex, 12);
        EXPECT_EQ(nsat.format, "x.xx");
        // find looks an entry up by its identifier and returns null when it is absent.
        const DataField *lat = dictionary.find("LAT");
        ASSERT_NE(lat, nullptr);
        EXPECT_EQ(lat->name, "Latitude of position"); // the duplicate was dropped
        EXPECT_EQ(lat->type, 13u);
        EXPECT_EQ(lat->range, "-90..90");
        EXPECT_EQ(lat->group, "Fix^a");
        EXPECT_EQ(lat->description, "First line\r\nsecond line\r\n");
        // The block without an identifier is reported with its whole text and left out of the
        // dictionary.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "Bad data format : Data:\nNo identifier here\nType:\nT_REAL\n Data File: items.rdf"}))
            << name;
    }
    DataDictionary dictionary;
    // A missing file makes the load return false.
    EXPECT_FALSE(loadDataDictionaryFile(test::dataPath("missing.rdf"), dictionary, {}));
}

// --- message definition file ----------------------------------------------

TEST(MessageFileReader, ParameterElements)
{
    {
        // In the element syntax, braces set GroupStart and GroupEnd and brackets set Optional, and
        // "*0.5" is the multiplier. Inside the parentheses, '+' sets the mandatory sign, a leading
        // 0 sets leading zeros, "5.2" gives the digits before and after the point, and the rest is
        // the conversion name.
        const MessageItem item = parseElement("{[ALT*0.5(+05.2AC_REAL)]}");
        EXPECT_EQ(item.itemFlags, ItemFlags::GroupStart | ItemFlags::GroupEnd | ItemFlags::Optional);
        EXPECT_EQ(item.name, "ALT");
        EXPECT_EQ(item.multiplier, 0.5);
        EXPECT_EQ(item.mandatorySign, 1);
        EXPECT_EQ(item.leadingZeros, 1);
        EXPECT_EQ(item.digitsBefore, 5);
        EXPECT_EQ(item.digitsAfter, 2);
        EXPECT_EQ(item.conversion, AC_REAL);
        // No digit follows the conversion name, so formatIndex stays -1.
        EXPECT_EQ(item.formatIndex, -1);
        EXPECT_EQ(item.conversionText, "AC_REAL");
    }
    // A value of -1 means the element gave no such setting.
    struct Case {
        std::string element;
        std::string type;
        std::string name;
        std::int32_t conversion;
        std::int32_t formatIndex;
        std::uint8_t leadingZeros;
        std::int32_t digitsBefore;
        std::int32_t digitsAfter;
        std::string conversionText;
    };
    const std::string ascii = "output,ascii,kelvorn", binary = "output,binary,kelvorn";
    // Trailing digits on a known name become formatIndex: "AC_TIME1" gives AC_TIME with index 1.
    const std::vector<Case> cases = {
        {"TIM(AC_TIME1)", ascii, "TIM", AC_TIME, 1, 0, -1, -1, "AC_TIME1"},
        {"LAT(AC_LATHEM)", ascii, "LAT", AC_LATHEM, -1, 0, -1, -1, "AC_LATHEM"},
        {"VAL(BC_UINT16)", binary, "VAL", BC_UINT16, -1, 0, -1, -1, "BC_UINT16"},
        {"VAL(BC_UINT16)", ascii, "VAL", -1, -1, 0, -1, -1, "BC_UINT16"},
        {"VAL(xBC_UINT16)", binary, "VAL", -1, -1, 0, -1, -1, "xBC_UINT16"},
        {"A(0)", ascii, "A", -1, -1, 1, -1, -1, ""},
        {"A(00)", ascii, "A", -1, -1, 1, 0, -1, ""},
        {"A(012)", ascii, "A", -1, -1, 1, 12, -1, ""},
        {"A(.AC_REAL)", ascii, "A", AC_REAL, -1, 0, -1, -1, ".AC_REAL"},
        {"A(3.)", ascii, "A", -1, -1, 0, 3, -1, "."},
        {"A(99999999999)", ascii, "A", -1, -1, 0, 2147483647, -1, ""},
        {"A(MYCONV)", ascii, "A", -1, -1, 0, -1, -1, "MYCONV"},
        {"A(", ascii, "A(", -1, -1, 0, -1, -1, ""},
        {"A)B(AC_SINT", ascii, "A)B", AC_SINT, -1, 0, -1, -1, "AC_SINT"},
        {"AC_X(AC_VAL_INT_ALH52)", ascii, "AC_X", AC_VAL_INT_ALH5, 2, 0, -1, -1, "AC_VAL_INT_ALH52"},
    };
    for (const Case &c : cases) {
        const MessageItem item = parseElement(c.element, c.type);
        EXPECT_EQ(item.name, c.name) << c.element;
        EXPECT_EQ(item.conversion, c.conversion) << c.element;
        EXPECT_EQ(item.formatIndex, c.formatIndex) << c.element;
        EXPECT_EQ(item.leadingZeros, c.leadingZeros) << c.element;
        EXPECT_EQ(item.digitsBefore, c.digitsBefore) << c.element;
        EXPECT_EQ(item.digitsAfter, c.digitsAfter) << c.element;
        EXPECT_EQ(item.conversionText, c.conversionText) << c.element;
    }
}

// After '*', a leading number is read and trailing text is ignored, so "3x" gives 3. An empty,
// infinite or out-of-range value leaves the multiplier at 1.0.
TEST(MessageFileReader, Multipliers)
{
    const std::vector<std::pair<std::string, double>> cases = {
        {"A*0.5", 0.5}, {"A*-2", -2.0}, {"A*+1e-07", 1e-07}, {"A*.25", 0.25},
        {"A*3x", 3.0},  {"A*", 1.0},    {"A*inf", 1.0},      {"A*1e999", 1.0},
    };
    for (const auto &[element, multiplier] : cases) {
        const MessageItem item = parseElement(element);
        EXPECT_EQ(item.name, "A") << element;
        EXPECT_EQ(item.multiplier, multiplier) << element;
    }
}

// '#' marks a counter, and the entry after a counter is read as its repeat count. A non-number
// there ("#NSAT,SV") is used up and lost.
TEST(MessageFileReader, CountersAndListEnds)
{
    struct Case {
        std::string list;
        std::vector<std::pair<std::string, int>> entries; // name, repeatCount
    };
    // An empty entry ends the list ("A,,B" keeps only A, ",A" keeps nothing), except for an empty
    // count slot right after a counter. A trailing comma ends nothing.
    const std::vector<Case> cases = {
        {"#NSAT,12,SV", {{"NSAT", 12}, {"SV", 0}}},
        {"#NSAT,SV", {{"NSAT", 0}}},
        {"#NSAT", {{"NSAT", 0}}},
        {"#NSAT,", {{"NSAT", 0}}},
        {"#NSAT,,SV", {{"NSAT", 0}, {"SV", 0}}},
        {"A,,B", {{"A", 0}}},
        {",A", {}},
        {"A,B,", {{"A", 0}, {"B", 0}}},
    };
    for (const Case &c : cases) {
        // There is no Type section, so the default type applies.
        const Parsed parsed = parseMessage("Command:\nABC\nSetting parameters:\n" + c.list + "\n");
        std::vector<std::pair<std::string, int>> got;
        for (const MessageItem &item : parsed.message.items())
            got.emplace_back(item.name, item.repeatCount);
        EXPECT_EQ(got, c.entries) << c.list;
    }
    // '#' may come before the group and optional marks, and all four flags combine.
    const MessageItem counter = parseElement("#{[N]}");
    EXPECT_EQ(counter.itemFlags, ItemFlags::Counter | ItemFlags::GroupStart | ItemFlags::GroupEnd |
                                     ItemFlags::Optional);
}

TEST(MessageFileReader, ListsSpreadOverLinesAndConstants)
{
    // Constants are "name=value" or a bare name with an empty value, and their values are
    // compacted. Setting parameters and Constants both fill one item list in the order read.
    const Parsed parsed = parseMessage("Command:\nABC\nType:\ninput,ascii,kelvorn\n"
                                       "Constants:\nP=1,Q,\nR=x y\n"
                                       "Setting parameters:\nA ,B\n C(AC_ SINT)\n,D\n"
                                       "Constants:\nS=2\n");
    const MessageDef &m = parsed.message;
    // The seven items are P, Q, R, A, BC, D and S, since the list lines join before they are
    // split.
    ASSERT_EQ(m.itemCount(), 7);
    EXPECT_EQ(m.item(0).name, "P");
    EXPECT_EQ(m.item(0).constValue, "1");
    EXPECT_EQ(m.item(1).name, "Q");
    EXPECT_EQ(m.item(1).constValue, "");
    EXPECT_EQ(m.item(2).constValue, "xy");
    for (int i : {0, 1, 2, 6})
        EXPECT_EQ(m.item(i).itemFlags, ItemFlags::Constant);
    EXPECT_EQ(m.item(3).name, "A");
    EXPECT_EQ(m.item(4).name, "BC"); // lines join without a separator
    EXPECT_EQ(m.item(4).conversion, AC_SINT);
    EXPECT_EQ(m.item(5).name, "D");
    EXPECT_EQ(m.item(6).name, "S"); // a second list section appends
}

// Matching is case sensitive, "outputs" still gives Output, and one word can set both directions.
// A later "binary" after "ascii" changes nothing.
TEST(MessageFileReader, TypeValues)
{
    using namespace MessageFlags;
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"output,ascii,kelvorn", Output | Ascii | KelvornHeader},
        {"input, binary, other", Input | Binary | OtherHeader},
        {"input,ascii,kelvorn,binary", Input | Ascii | KelvornHeader},
        {"outputs,ASCII", Output},
        {"inputoutput", Input | Output},
        {"nothing", 0},
    };
    for (const auto &[value, flags] : cases)
        EXPECT_EQ(parseMessage("Command:\nABC\nType:\n" + value + "\n").message.typeFlags, flags) << value;
    // With no Type section, or an empty one, the parsed message is Ascii and Input.
    EXPECT_EQ(parseMessage("Command:\nABC\n").message.typeFlags, Ascii | Input);
    EXPECT_EQ(parseMessage("Command:\nABC\nType:\n").message.typeFlags, Ascii | Input);
}

// The list is read before Type, so the ASCII table is used: AC_REAL is found but BC_INT8 is not.
// The later Type still makes the message binary.
TEST(MessageFileReader, ListBeforeTypeIsReadAsAscii)
{
    const MessageDef m =
        parseMessage("Command:\nABC\nSetting parameters:\nA(AC_REAL),B(BC_INT8)\nType:\noutput,binary,kelvorn\n").message;
    EXPECT_EQ(m.item(0).conversion, AC_REAL);
    EXPECT_EQ(m.item(1).conversion, -1);
    EXPECT_FALSE(m.isAscii());
}

TEST(MessageFileReader, SectionValues)
{
    // The text after "Command:" is ignored, and the title line "A B C" is compacted to "ABC".
    const MessageDef m = parseMessage("Command: NOT\nA B C\nIdentifier:\n 1 2\nDescription:\nTwo \nlines\n"
                                      "Acknowledgment:\nRIVAZ, ACK\nNon-Acknowledgment:\nRIVAZ,NAK\n"
                                      "See also:\nIdentifier:\nSEEN\nQuery command:\n$Q\nSet command:\n$S\n"
                                      "Example:\nignored\n")
                             .message;
    EXPECT_EQ(m.title(), "ABC");
    EXPECT_EQ(m.identifier(), "SEEN"); // a later section overwrites
    // Description lines are joined without a separator but keep their own blanks, so "Two " and
    // "lines" give "Two lines".
    EXPECT_EQ(m.description, "Two lines");
    // Acknowledgment values are compacted: "RIVAZ, ACK" becomes "RIVAZ,ACK".
    EXPECT_EQ(m.ack, "RIVAZ,ACK");
    EXPECT_EQ(m.nak, "RIVAZ,NAK");
    EXPECT_EQ(m.queryCommand, "$Q");
    EXPECT_EQ(m.setCommand, "$S");
}

TEST(MessageFileReader, OverLongValuesAreCutAndReported)
{
    // Each value is one character over its limit or more: the title is cut to 254, the identifier
    // to 127, and names and constant values to 63.
    const std::string title(300, 'T'), id(128, 'I'), name(64, 'N'), value(70, 'V');
    const Parsed parsed = parseMessage("Command:\n" + title + "\nType:\ninput,ascii,kelvorn\nIdentifier:\n" + id +
                                       "\nSetting parameters:\n" + name + "\nConstants:\nC=" + value + "\n");
    EXPECT_EQ(parsed.message.title(), std::string(254, 'T'));
    EXPECT_EQ(parsed.message.identifier(), std::string(127, 'I'));
    EXPECT_EQ(parsed.message.item(0).name, std::string(63, 'N'));
    EXPECT_EQ(parsed.message.item(1).constValue, std::string(63, 'V'));
    // Unlike the other warnings, the identifier warning does not quote the value.
    EXPECT_EQ(parsed.warnings, (std::vector<std::string>{
                                   "Title is too long : " + title + " MDF File: m.mdf",
                                   "Message ID is too long MDF File: m.mdf",
                                   "Paramerer name is too long : " + name + " MDF File: m.mdf",
                                   "Constant value  is too long : " + value + " MDF File: m.mdf",
                               }));
}

// A list holds at most 100 items. Entries beyond that, and later Constants or Setting parameters
// sections, are dropped without any warning.
TEST(MessageFileReader, ListStopsAtHundredEntries)
{
    std::string list;
    for (int i = 0; i < 120; ++i)
        list += "P" + std::to_string(i) + ",";
    const Parsed parsed = parseMessage("Command:\nABC\nSetting parameters:\n" + list +
                                       "\nConstants:\nC=1\nSetting parameters:\nMORE\n");
    EXPECT_EQ(parsed.message.itemCount(), 100);
    EXPECT_EQ(parsed.message.item(99).name, "P99");
    EXPECT_TRUE(parsed.warnings.empty());
}

// Leading blank lines, indentation, CR LF, blank lines inside sections and comment lines between
// sections are all skipped.
TEST(MessageFileReader, RawClipboardText)
{
    // A piece of clipboard text that never passed the block reader.
    const MessageDef m = parseMessage("\r\n\r\n   Command:\r\n\r\n   ABC  \r\n; comment between sections\r\n"
                                      "  Type:\r\n\toutput,binary,other\r\n\r\nSetting parameters:\r\n"
                                      "  A(BC_INT8),\r\n\r\n  B\r\n")
                             .message;
    EXPECT_EQ(m.title(), "ABC");
    EXPECT_EQ(m.typeFlags, MessageFlags::Output | MessageFlags::Binary | MessageFlags::OtherHeader);
    ASSERT_EQ(m.itemCount(), 2);
    EXPECT_EQ(m.item(0).conversion, BC_INT8);
    EXPECT_EQ(m.item(1).name, "B");
}

// The same three messages must come from LF, CR LF and CR CR LF fixtures alike.
TEST(MessageFileReader, ReadsFixtureWithEveryLineEnd)
{
    for (const char *name : {"messages_lf.mdf", "messages_crlf.mdf", "messages_crcrlf.mdf"}) {
        SCOPED_TRACE(name);
        WarningLog log;
        const ReportContext context{&log, "msgs.mdf", {}};
        auto messages = readMessageFile(test::dataPath(name), context);
        ASSERT_TRUE(messages.has_value());
        ASSERT_EQ(messages->size(), 3u);
        const MessageDef &pos = (*messages)[0];
        EXPECT_EQ(pos.title(), "POS");
        EXPECT_EQ(pos.typeFlags, 0x1Au);
        EXPECT_EQ(pos.identifier(), "12");
        // The two description lines join without a separator.
        EXPECT_EQ(pos.description, "Position withquality");
        ASSERT_EQ(pos.itemCount(), 5);
        EXPECT_EQ(pos.item(1).conversion, AC_LATHEM);
        EXPECT_EQ(pos.item(3).name, "LONH");
        EXPECT_EQ(pos.item(4).digitsBefore, 5);
        EXPECT_EQ(pos.ack, "RIVAZ,ACK");

        const MessageDef &cfg = (*messages)[1];
        EXPECT_EQ(cfg.title(), "CFG");
        EXPECT_EQ(cfg.typeFlags, MessageFlags::Input | MessageFlags::Ascii | MessageFlags::KelvornHeader);
        ASSERT_EQ(cfg.itemCount(), 6);
        EXPECT_EQ(cfg.item(2).constValue, "xy");
        EXPECT_EQ(cfg.item(3).repeatCount, 12);
        EXPECT_EQ(cfg.item(5).itemFlags, ItemFlags::GroupEnd);

        const MessageDef &bnx = (*messages)[2];
        EXPECT_EQ(bnx.title(), "BNX");
        EXPECT_EQ(bnx.item(1).multiplier, 1e-07);
        EXPECT_EQ(bnx.item(1).conversion, BC_FLOAT64);
        EXPECT_EQ(bnx.item(2).conversionText, "WORD");
        EXPECT_EQ(bnx.queryCommand, "$PXQ,BNX");

        // A block whose Command section is empty gives a "Bad command format" warning quoting the
        // block, and it is not among the three messages.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "Bad command format : Command:\nType:\noutput,binary,kelvorn\n MDF File: msgs.mdf"}));
    }
}

// --- writer and print text -------------------------------------------------

namespace {

// Builds an item with just a name and flags, leaving every other field at its default.
MessageItem makeItem(const std::string &name, std::uint32_t flags = 0)
{
    MessageItem item;
    item.name = name;
    item.itemFlags = flags;
    return item;
}

// Takes the message by value and returns the writer's text for it.
std::string written(MessageDef message)
{
    std::string text;
    writeMessageDef(message, text);
    return text;
}

} // namespace

// Each written section is its keyword, its value and a blank line, all with CR LF, and the message
// ends with a blank line and a form-feed line. A message built in code is written as
// output,ascii,kelvorn, while a parsed block without Type reads as Input and Ascii.
TEST(MessageWriter, TheDocumentedExample)
{
    MessageDef message;
    message.setTitle("NEW");
    message.setIdentifier("5");
    MessageItem alt = makeItem("ALT", ItemFlags::Optional);
    alt.multiplier = 0.5;
    alt.mandatorySign = 1;
    alt.leadingZeros = 1;
    alt.digitsBefore = 5;
    alt.digitsAfter = 2;
    alt.conversion = AC_REAL;
    message.addItem(alt);
    MessageItem nsat = makeItem("NSAT", ItemFlags::Counter);
    nsat.repeatCount = 12;
    message.addItem(nsat);
    message.setAck("RIVAZ,ACK");
    message.setNak("RIVAZ,NAK");
    // Items are separated by commas, Optional adds brackets, and a counter's repeat count follows
    // after a comma.
    EXPECT_EQ(written(message), "Command:\r\nNEW\r\n\r\n"
                                "Type:\r\noutput,ascii,kelvorn\r\n\r\n"
                                "Identifier:\r\n5\r\n\r\n"
                                "Setting parameters:\r\n[ALT*0.5(+05.2AC_REAL)],#NSAT,12\r\n\r\n"
                                "Acknowledgment:\r\nRIVAZ,ACK\r\n\r\n"
                                "Non-Acknowledgment:\r\nRIVAZ,NAK\r\n\r\n"
                                "\r\n\f\r\n");
}

// The kind decides the sections. An input, binary, other message writes neither its identifier nor
// a Setting parameters section.
TEST(MessageWriter, SectionsPresentOnlyWhenTheKindAsksForThem)
{
    MessageDef empty;
    empty.setTitle("ABC");
    empty.setIdentifier("9");
    empty.typeFlags = MessageFlags::Input | MessageFlags::Binary | MessageFlags::OtherHeader;
    EXPECT_EQ(written(empty), "Command:\r\nABC\r\n\r\nType:\r\ninput,binary,other\r\n\r\n\r\n\f\r\n");

    MessageDef constantsOnly;
    constantsOnly.setTitle("CFG");
    constantsOnly.typeFlags = MessageFlags::Input | MessageFlags::Ascii | MessageFlags::KelvornHeader;
    MessageItem mode = makeItem("MODE", ItemFlags::Constant);
    mode.constValue = "2";
    constantsOnly.addItem(mode);
    constantsOnly.addItem(makeItem("FLAG", ItemFlags::Constant));
    // Input, ascii, kelvorn writes both Constants and Setting parameters, even when one is empty;
    // constants print as "name=value", or as the bare name when the value is empty.
    EXPECT_EQ(written(constantsOnly), "Command:\r\nCFG\r\n\r\nType:\r\ninput,ascii,kelvorn\r\n\r\n"
                                      "Constants:\r\nMODE=2,FLAG\r\n\r\n"
                                      "Setting parameters:\r\n\r\n\r\n\r\n\f\r\n");

    // The copy keeps title and type but has no items, so the Constants section is written empty.
    MessageDef parametersOnly = constantsOnly;
    parametersOnly.removeAllItems();
    parametersOnly.addItem(makeItem("A"));
    EXPECT_EQ(written(parametersOnly), "Command:\r\nCFG\r\n\r\nType:\r\ninput,ascii,kelvorn\r\n\r\n"
                                       "Constants:\r\n\r\n\r\n"
                                       "Setting parameters:\r\nA\r\n\r\n\r\n\f\r\n");

    MessageDef foreign;
    foreign.setTitle("GPUSR,US1");
    foreign.typeFlags = MessageFlags::Output | MessageFlags::Ascii | MessageFlags::OtherHeader;
    foreign.setDescription("D");
    foreign.setQueryCommand("$Q");
    foreign.setSetCommand("$S");
    // Output, ascii, other writes Description, Query command and Set command.
    EXPECT_EQ(written(foreign), "Command:\r\nGPUSR,US1\r\n\r\nType:\r\noutput,ascii,other\r\n\r\n"
                                "Description:\r\nD\r\n\r\nQuery command:\r\n$Q\r\n\r\n"
                                "Set command:\r\n$S\r\n\r\n\r\n\f\r\n");
    foreign.typeFlags = MessageFlags::Output | MessageFlags::Ascii | MessageFlags::KelvornHeader;
    // Switching the header to kelvorn drops the Query command section.
    EXPECT_EQ(written(foreign).find("Query"), std::string::npos);
}

// Each case checks only the first line after "Setting parameters:".
TEST(MessageWriter, ParameterOptions)
{
    struct Case {
        bool ascii;
        MessageItem item;
        std::string expected;
    };
    // Builds an item named P and applies one change to it.
    auto with = [](auto change) {
        MessageItem item = makeItem("P");
        change(item);
        return item;
    };
    // The cases show the following. A known ASCII conversion is written with its format index, and
    // a stale conversionText is ignored. A binary conversion is written without the index. Without
    // a conversion, conversionText is written. An index alone gives "()". Under Counter, the
    // Optional brackets are not written.
    const std::vector<Case> cases = {
        {true, with([](MessageItem &) {}), "P"},
        {true, with([](MessageItem &i) { i.mandatorySign = 1; }), "P(+)"},
        {true, with([](MessageItem &i) { i.digitsBefore = 0; }), "P(0)"},
        {true, with([](MessageItem &i) { i.conversion = AC_TIME; i.formatIndex = 2; i.conversionText = "stale"; }),
         "P(AC_TIME2)"},
        {false, with([](MessageItem &i) { i.conversion = BC_TEXTSTRING; i.formatIndex = 3; }), "P(BC_TEXTSTRING)"},
        {true, with([](MessageItem &i) { i.conversionText = "MYCONV"; }), "P(MYCONV)"},
        {true, with([](MessageItem &i) { i.formatIndex = 4; }), "P()"},
        {true, with([](MessageItem &i) { i.multiplier = 0.001; }), "P*0.001"},
        {true, with([](MessageItem &i) { i.multiplier = 1e-7; }), "P*1e-07"},
        {true, with([](MessageItem &i) { i.multiplier = 123456789.0; }), "P*123456789"},
        {true, with([](MessageItem &i) { i.multiplier = 1.609344; }), "P*1.609344"},
        {true, with([](MessageItem &i) { i.multiplier = 100000.0; }), "P*100000"},
        {true, with([](MessageItem &i) { i.itemFlags = ItemFlags::GroupStart | ItemFlags::GroupEnd; }), "{P}"},
        {true, with([](MessageItem &i) { i.itemFlags = ItemFlags::Counter | ItemFlags::Optional; i.repeatCount = 3; }),
         "#P,3"},
    };
    for (const Case &c : cases) {
        MessageDef message;
        message.setTitle("ABC");
        if (!c.ascii)
            message.typeFlags = MessageFlags::Output | MessageFlags::Binary | MessageFlags::KelvornHeader;
        message.addItem(c.item);
        const std::string text = written(message);
        const std::string key = "Setting parameters:\r\n";
        // The offset lands just past the keyword line, and substr keeps text up to the next CR LF.
        const std::size_t at = text.find(key) + key.size();
        EXPECT_EQ(text.substr(at, text.find("\r\n", at) - at), c.expected);
    }
}

// The print form puts '$' before the title and the acknowledgement and separates type words with
// ", ". Each item goes on its own line ending in ',' except the last, shown as the data field's
// name followed by "id=" and its identifier.
TEST(MessageWriter, PrintText)
{
    DataField nsatField("NSAT"), altField("ALT");
    nsatField.name = "Number of satellites";
    altField.name = "Altitude";

    MessageDef message;
    message.setTitle("NEW");
    message.setIdentifier("5");
    message.setDescription("Fix");
    MessageItem alt = makeItem("ALT", ItemFlags::GroupStart | ItemFlags::Optional);
    // The item points at a local DataField, which must outlive the print call.
    alt.dataField = &altField;
    alt.multiplier = 0.5;
    alt.mandatorySign = 1;
    alt.leadingZeros = 1;
    alt.digitsBefore = 5;
    alt.digitsAfter = 2;
    alt.conversion = AC_TIME;
    alt.formatIndex = 1;
    message.addItem(alt);
    MessageItem nsat = makeItem("NSAT", ItemFlags::Counter);
    nsat.dataField = &nsatField;
    nsat.repeatCount = 12;
    message.addItem(nsat);
    // The constant item C does not appear in the printed parameter list.
    message.addItem(makeItem("C", ItemFlags::Constant));
    MessageItem unknown = makeItem("UNK", ItemFlags::GroupEnd);
    unknown.conversion = 2; // no ASCII row
    unknown.multiplier = 1.609344; // beyond six significant digits
    message.addItem(unknown);
    message.setAck("RIVAZ,ACK");

    std::string text;
    printMessageDef(message, text);
    // Without a data field, UNK prints its own name. Its conversion has no ASCII row, so no
    // "Convert to" is printed.
    EXPECT_EQ(text, "Command:\r\n$NEW\r\n\r\n"
                    "Type:\r\noutput, ascii, kelvorn\r\n\r\n"
                    "Identifier:\r\n5\r\n\r\n"
                    "Description:\r\nFix\r\n\r\n"
                    "Setting parameters:\r\n"
                    "{[Altitude, id=ALT , Multiplier: 0.5, Mandatory sign, Leading zeros, Digits: 5.2 Convert to: "
                    "AC_TIME, Format index: 1],\r\n"
                    "#Number of satellites, id=NSAT ,12,\r\n"
                    "UNK, id=UNK , Multiplier: 1.609344}\r\n"
                    "\r\n\r\n"
                    "Acknowledgment:\r\n$RIVAZ,ACK\r\n\r\n"
                    "\r\n\f\r\n");

    MessageDef binary;
    binary.setTitle("BIN");
    binary.typeFlags = MessageFlags::Input | MessageFlags::Binary | MessageFlags::OtherHeader;
    MessageItem text8 = makeItem("T");
    text8.conversion = BC_TEXTSTRING;
    text8.formatIndex = 3;
    binary.addItem(text8);
    binary.setQueryCommand("PQ");
    // The same string is reused, and the expected text holds only the second message, so printing
    // replaces the text rather than appending to it.
    printMessageDef(binary, text);
    // For a binary message, the format index is not printed.
    EXPECT_EQ(text, "Command:\r\n$BIN\r\n\r\nType:\r\ninput, binary, other\r\n\r\n"
                    "Setting parameters:\r\nT, id=T  Convert to: BC_TEXTSTRING\r\n\r\n\r\n"
                    "Query command:\r\n$PQ\r\n\r\n\r\n\f\r\n");
}

// writeRenderedText hands the text to a write callback and succeeds only if the callback reports
// every byte written.
TEST(MessageWriter, ShortWriteIsReported)
{
    WarningLog log;
    const ReportContext context{&log, "out.mdf", {}};
    EXPECT_TRUE(writeRenderedText([](const char *, std::size_t n) { return n; }, "abc", context));
    // One byte short makes it fail and log a "File writing error" warning naming the message file.
    EXPECT_FALSE(writeRenderedText([](const char *, std::size_t n) { return n - 1; }, "abc", context));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"File writing error MDF File: out.mdf"});
}
