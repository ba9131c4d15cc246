// The receiver's sentences for user messages: every conversion's text, whole
// sentences rendered and read back, the reasons a sentence does not read,
// binary framing, and the scanner that cuts captured output into sentences.

#include "FieldCodec.h"
#include "SampleValues.h"
#include "Sentence.h"
#include "SentenceChecksum.h"
#include "SentenceScanner.h"
#include "TestSupport.h"
#include "TypeTables.h"
#include "support/DemoLayouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace rvf {
namespace {

// Builds an element that has data, with id and name "X"; every other field keeps its default. Some
// rows pass a type constant as the conversion (T_HEX, T_AZIMUTH) to cover an item with no
// conversion chosen.
SentenceElement element(std::uint32_t type, std::uint32_t conversion)
{
    SentenceElement e;
    e.id = "X";
    e.name = "X";
    e.hasData = true;
    e.type = type;
    e.conversion = conversion;
    return e;
}

// Designated initializers in the rows set only the options a case needs; a width of 0 means no
// digit count is given.
struct Options {
    std::uint32_t width = 0;
    std::uint32_t radixOrDecimals = 0;
    bool sign = false;
    bool zeros = false;
    double multiplier = 1.0;
};

SentenceElement element(std::uint32_t type, std::uint32_t conversion, Options o)
{
    SentenceElement e = element(type, conversion);
    e.width = o.width;
    // A digit count is marked only when a width is given, so width 0 leaves the element without
    // one.
    e.hasDigitsBefore = o.width > 0;
    e.radixOrDecimals = o.radixOrDecimals;
    e.mandatorySign = o.sign;
    e.leadingZeros = o.zeros;
    e.multiplier = o.multiplier;
    return e;
}

FieldValue num(double n) { return FieldValue::ofNumber(n); }
FieldValue text(std::string t) { return FieldValue::ofText(std::move(t)); }

// renderAsciiField appends to its output, so starting from an empty string yields just this
// field's text.
std::string rendered(const SentenceElement &e, const FieldValue &v)
{
    std::string out;
    renderAsciiField(e, v, out);
    return out;
}

// The rows of docs/sentences.md: conversion and options, a value, its text.
TEST(AsciiField, EveryConversionRendersAndReadsBack)
{
    struct Row {
        const char *what;
        SentenceElement element;
        FieldValue value;
        std::string text;
        bool keepsValue = true; // false: the text holds less than the value
    };
    // Worked rows: 545.4 times 3.28084 is 1789.370, which with one decimal, sign and zeros in
    // width 7 gives "+01789.4"; the width counts digits and point but not the sign. 48.1173
    // degrees has 0.1173 times 60 = 7.038 minutes, giving "4807.0380". 123519.25 is 12 h 35 min
    // 19.25 s, or 45319.25 s of the day. 235959.996 rounds to 60.00 seconds and carries past
    // midnight to "000000.00".
    const Row rows[] = {
        {"integer", element(T_NAT, AC_SINT), num(42), "42"},
        {"negative integer", element(T_SINT, AC_SINT), num(-12), "-12"},
        {"mandatory sign", element(T_NAT, AC_SINT, {.sign = true}), num(42), "+42"},
        {"leading zeros", element(T_NAT, AC_SINT, {.width = 5, .zeros = true}), num(42), "00042"},
        {"max digits without zeros", element(T_NAT, AC_SINT, {.width = 5}), num(42), "42"},
        {"hexadecimal", element(T_NAT, AC_SINT, {.radixOrDecimals = 16}), num(255), "FF"},
        {"binary", element(T_NAT, AC_SINT, {.radixOrDecimals = 2}), num(5), "101"},
        {"octal", element(T_NAT, AC_SINT, {.radixOrDecimals = 8}), num(8), "10"},
        {"hex item, no conversion chosen", element(T_HEX, T_HEX), num(31), "1F"},
        {"integer with multiplier", element(T_REAL, AC_SINT, {.multiplier = 100}), num(1.25), "125"},
        {"real, digits after", element(T_REAL, AC_REAL, {.width = 7, .radixOrDecimals = 1}), num(545.4), "545.4"},
        {"real, zeros and sign", element(T_REAL, AC_REAL, {.width = 8, .radixOrDecimals = 2, .sign = true, .zeros = true}),
         num(545.4), "+00545.40"},
        {"real, multiplier first", element(T_REAL, AC_REAL, {.width = 7, .radixOrDecimals = 1, .sign = true,
                                                             .zeros = true, .multiplier = 3.28084}),
         num(545.4), "+01789.4"},
        {"real, no digits given", element(T_REAL, AC_REAL), num(12.5), "12.5"},
        {"real, whole, no digits given", element(T_REAL, AC_REAL), num(3), "3"},
        {"real, negative", element(T_SREAL, AC_REAL, {.radixOrDecimals = 2}), num(-3.25), "-3.25"},
        {"real, rounds to zero without a sign", element(T_SREAL, AC_REAL, {.radixOrDecimals = 2}), num(-0.001), "0.00"},
        {"real item, no conversion chosen", element(T_AZIMUTH, T_AZIMUTH), num(123.4), "123.4"},
        {"latitude", element(T_LAT, AC_LAT), num(48.1173), "4807.0380"},
        {"latitude, south as minus", element(T_LAT, AC_LAT), num(-33.9), "-3354.0000"},
        {"latitude, minutes round into degrees", element(T_LAT, AC_LAT), num(47.999999999), "4800.0000"},
        {"longitude", element(T_LON, AC_LON), num(11.516666666666667), "01131.0000"},
        {"latitude hemisphere", element(T_LATHEM, AC_LATHEM), text("S"), "S"},
        {"hemisphere from a signed number", element(T_LAT, AC_LATHEM), num(-33.9), "S", false},
        {"longitude hemisphere", element(T_LONHEM, AC_LONHEM), text("E"), "E"},
        {"time mmss", element(T_TIME1, 26), num(123519), "3519", false},
        {"time hhmmss.ss", element(T_TIME1, 27), num(123519.5), "123519.50"},
        {"time hhmmss", element(T_TIME1, 28), num(123519), "123519"},
        {"time in seconds of the day", element(T_TIME1, 29), num(123519.25), "45319.25"},
        {"time rounds over midnight", element(T_TIME1, 27), num(235959.996), "000000.00", false},
        {"on/off", element(T_ONOFF, AC_ONOFF), num(1), "ON"},
        {"on/off, off", element(T_ONOFF, AC_ONOFF), num(0), "OFF"},
        {"yes/no", element(T_YN, AC_YN), num(1), "Y"},
        {"yes/no, no", element(T_YN, AC_YN), num(0), "N"},
        {"port letter", element(T_PORT, AC_PORT), text("B"), "B"},
        {"site", element(T_SITE, AC_SITE), text("0001"), "0001"},
        {"string", element(T_STR, AC_STR), text("SAMPLE"), "SAMPLE"},
        {"string with reserved characters", element(T_STR, AC_STR), text("a,b*c^"), "a^2Cb^2Ac^5E"},
        {"string of a number", element(T_REAL, AC_STR), num(12.5), "12.5"},
        {"string of a small number, no exponent", element(T_REAL, AC_STR), num(1e-7), "0.0000001"},
        {"string of a large number, no exponent", element(T_REAL, AC_STR), num(1e21), "1000000000000000000000"},
        {"character", element(T_CHAR, AC_CHAR), text("A"), "A"},
        {"character, a comma", element(T_CHAR, AC_CHAR), text(","), "^2C"},
        {"alphanumeric", element(T_C_ALNUM, AC_C_ALNUM), text("7"), "7"},
        {"printable", element(T_C_PRINT, AC_C_PRINT), text("#"), "#"},
        {"channel-satellite pair", element(T_CHSV, AC_CHSV), text("03-17"), "03-17"},
        {"satellite-warning pair", element(T_SV_W, AC_SV_W), text("17-0"), "17-0"},
        {"international alphabet 5", element(T_VAL_INT_ALH5, AC_VAL_INT_ALH5), text("A"), "A"},
        {"bitset", element(T_CH_BITSET, AC_CH_BITSET), num(4095), "00000FFF"},
    };
    for (const Row &row : rows) {
        // SCOPED_TRACE puts the row's label on every failure inside this iteration.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(rendered(row.element, row.value), row.text);
        FieldValue back;
        std::string reason;
        // ASSERT inside the loop ends the whole test at the first text that does not read, and
        // later rows are not checked.
        ASSERT_TRUE(readAsciiField(row.element, row.text, back, reason)) << reason;
        // What reads back renders the same text again, and is the value
        // itself wherever the text keeps all of it.
        EXPECT_EQ(rendered(row.element, back), row.text);
        // The kind follows what was rendered: text stays text, and a number rendered with AC_STR
        // reads back as a number again.
        EXPECT_EQ(back.kind, row.value.kind);
        if (back.kind == FieldValue::Kind::Number && row.keepsValue) {
            // The tolerance allows for the decimals a text keeps, such as latitude minutes held to
            // four places, plus a millionth of the magnitude for large values.
            EXPECT_NEAR(back.number, row.value.number, 0.01 + std::fabs(row.value.number) * 1e-6);
        }
    }
}

// Each reason is compared word for word. Of note: "1e5" is refused because an exponent is not a
// number for AC_REAL, 86400.00 seconds lies outside a day, and AC_STR on a numeric type still
// needs the text to be a number.
TEST(AsciiField, ReasonsATextDoesNotRead)
{
    struct Row {
        SentenceElement element;
        std::string text;
        std::string reason;
    };
    const Row rows[] = {
        {element(T_NAT, AC_SINT), "12a", "not a number"},
        {element(T_NAT, AC_SINT, {.radixOrDecimals = 16}), "FG", "not a number in base 16"},
        {element(T_NAT, AC_SINT), "99999999999999999999999", "out of range (too many digits)"},
        {element(T_REAL, AC_REAL), "1.2.3", "not a number"},
        {element(T_REAL, AC_REAL), "1e5", "not a number"},
        {element(T_LAT, AC_LAT), "4860.0000", "out of range (minutes of 60 or more)"},
        {element(T_LAT, AC_LAT), "9100.0000", "out of range (more than 90 degrees)"},
        {element(T_LON, AC_LON), "18100.0000", "out of range (more than 180 degrees)"},
        {element(T_LAT, AC_LAT), "48", "not a position in degrees and minutes"},
        {element(T_TIME1, 27), "126019.00", "out of range (not a time of day)"},
        {element(T_TIME1, 27), "12:35", "not a time hhmmss"},
        {element(T_TIME1, 26), "12a5", "not a time mmss"},
        {element(T_TIME1, 29), "86400.00", "out of range (not a time of day)"},
        {element(T_TIME1, 29), "1:00", "not a time in seconds of the day"},
        {element(T_ONOFF, AC_ONOFF), "YES", "not ON or OFF"},
        {element(T_YN, AC_YN), "1", "not Y or N"},
        {element(T_LATHEM, AC_LATHEM), "E", "not N or S"},
        {element(T_LONHEM, AC_LONHEM), "N", "not E or W"},
        {element(T_PORT, AC_PORT), "1", "not a port letter"},
        {element(T_CHAR, AC_CHAR), "AB", "not one character"},
        {element(T_C_ALNUM, AC_C_ALNUM), "#", "not a letter or digit"},
        {element(T_C_PRINT, AC_C_PRINT), "^07", "not a printable character"},
        {element(T_CHSV, AC_CHSV), "3/17", "not a channel-satellite pair"},
        {element(T_SV_W, AC_SV_W), "17", "not a satellite-warning pair"},
        {element(T_VAL_INT_ALH5, AC_VAL_INT_ALH5), "^80", "not International Alphabet No. 5 text"},
        {element(T_CH_BITSET, AC_CH_BITSET), "-1", "not a bitset in hexadecimal"},
        {element(T_NAT, AC_STR), "SAMPLE", "not a number"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        FieldValue value;
        std::string reason;
        // readAsciiField must return false and fill in the reason; the value it leaves is not
        // checked.
        EXPECT_FALSE(readAsciiField(row.element, row.text, value, reason));
        EXPECT_EQ(reason, row.reason);
    }
}

TEST(BinaryField, ANumberSentAsTextReadsBack)
{
    // BC_TEXTSTRING sends a number as text, and these values would need an exponent in the
    // shortest form.
    const SentenceElement e = element(T_REAL, BC_TEXTSTRING);
    for (double n : {12.5, -2.5e-8, 3.0e22}) {
        SCOPED_TRACE(n);
        std::string bytes;
        packBinaryField(e, num(n), bytes);
        // No 'e' in the bytes: even 3.0e22 and -2.5e-8 are written out in plain digits.
        EXPECT_EQ(bytes.find('e'), std::string::npos);
        std::size_t pos = 0;
        FieldValue back;
        std::string sent, reason;
        // unpackBinaryField advances pos; ending at bytes.size() proves that it consumed exactly
        // the packed bytes.
        ASSERT_TRUE(unpackBinaryField(e, bytes, pos, back, sent, reason)) << reason;
        EXPECT_EQ(back, num(n));
        EXPECT_EQ(pos, bytes.size());
    }
}

// A small catalogue and a message with every kind of element: plain, a
// counter with its group, an optional at the end.
class SentenceTest : public ::testing::Test {
protected:
    // Every identifier is distinct, so each insert succeeds and its result is not checked.
    void SetUp() override
    {
        // A counter field is stored with isCounter 1, anything else with 0; maxIndex bounds the
        // indexed fields of the group.
        auto add = [this](const char *id, const char *name, std::uint32_t type, int maxIndex = 0, bool counter = false) {
            DataField f(id);
            f.name = name;
            f.type = type;
            f.maxIndex = maxIndex;
            f.isCounter = counter ? 1 : 0;
            dictionary.insert(f);
        };
        add("UTC1", "UTC time hhmmss.ss", T_TIME1);
        add("LAT", "Latitude", T_LAT);
        add("LATHEM", "Latitude hemisphere", T_LATHEM);
        // NSAT is the counter and the two satellite fields are indexed up to 12, the same bound as
        // the message's repeat count.
        add("NSAT", "Satellites in view", T_NAT, 12, true);
        add("SVPRN", "Satellite number", T_NAT, 12);
        add("SVSNR", "Signal to noise", T_NAT, 12);
        add("ALT", "Altitude", T_REAL);
        add("SERNO", "Serial number", T_STR);
        add("TOW", "Time of week", T_DOUBLE);
    }

    // A conversion of -1 means none was chosen, which the counter uses below.
    MessageItem item(const char *name, std::int32_t conversion = -1, std::uint32_t flags = 0)
    {
        MessageItem i;
        i.name = name;
        i.conversion = conversion;
        i.itemFlags = flags;
        return i;
    }

    // The resulting layout has six entries: 0 UTC1, 1 LAT, 2 LATHEM, 3 NSAT, 4 the group of SVPRN
    // and SVSNR, 5 ALT; the tests index values by these positions.
    SentenceLayout asciiMessage()
    {
        MessageDef m;
        m.setTitle("RIVAZ,SVX");
        // With formatIndex 1 the time renders as hhmmss.ss, as the expected samples show.
        MessageItem utc = item("UTC1", AC_TIME);
        utc.formatIndex = 1;
        m.addItem(utc);
        m.addItem(item("LAT", AC_LAT));
        m.addItem(item("LATHEM", AC_LATHEM));
        // The counter has no conversion and allows at most 12 repetitions of the group that
        // follows.
        MessageItem counter = item("NSAT", -1, ItemFlags::Counter);
        counter.repeatCount = 12;
        m.addItem(counter);
        // GroupStart and GroupEnd mark the first and last items that repeat once per count; SVSNR
        // is optional inside the group.
        m.addItem(item("SVPRN", AC_SINT, ItemFlags::GroupStart));
        m.addItem(item("SVSNR", AC_SINT, ItemFlags::GroupEnd | ItemFlags::Optional));
        // ALT asks for 5 digits before the point and 1 after, but without leading zeros the sample
        // still renders as "12.5".
        MessageItem alt = item("ALT", AC_REAL, ItemFlags::Optional);
        alt.digitsBefore = 5;
        alt.digitsAfter = 1;
        m.addItem(alt);
        // Item names are resolved against the dictionary before layoutOf builds the layout from
        // the message.
        linkItems(m, dictionary);
        return layoutOf(m);
    }

    // Binary, with bytes of every size, a group and a text.
    SentenceLayout binaryMessage(std::int32_t counterConversion = BC_UINT8)
    {
        // Entries here are 0 TOW, 1 LAT, 2 NSAT, 3 the group, 4 SERNO, 5 ALT; the counter's
        // conversion is a parameter so that a signed counter can be tried.
        MessageDef m;
        m.setTitle("BIN");
        m.typeFlags = MessageFlags::Binary | MessageFlags::Output | MessageFlags::KelvornHeader;
        // With multiplier 1000 a time of 10.794 is sent as the whole number 10794.
        MessageItem tow = item("TOW", BC_UINT32);
        tow.multiplier = 1000;
        m.addItem(tow);
        m.addItem(item("LAT", BC_FLOAT64));
        m.addItem(item("NSAT", counterConversion, ItemFlags::Counter));
        m.addItem(item("SVPRN", BC_UINT8, ItemFlags::GroupStart));
        m.addItem(item("SVSNR", BC_INT16, ItemFlags::GroupEnd));
        m.addItem(item("SERNO", BC_TEXTSTRING));
        m.addItem(item("ALT", BC_FLOAT32));
        linkItems(m, dictionary);
        return layoutOf(m);
    }

    DataDictionary dictionary;
};

// The checksum is computed over the body alone, without the leading "$".
std::string sentence(std::string_view body)
{
    std::string s = "$";
    s += body;
    appendChecksumTail(s, sentenceChecksum(body));
    return s;
}

TEST_F(SentenceTest, AsciiSampleRendersWithChecksumAndReadsBack)
{
    const SentenceLayout layout = asciiMessage();
    // The expected line shows what sampleValues gives: a count of 2, group rows 7,7 and 8,8, and
    // 12.5 for ALT.
    const MessageValues values = sampleValues(layout);
    const std::string line = renderSentence(layout, values);
    EXPECT_EQ(line, sentence("RIVAZ,SVX,123519.00,4807.0380,N,2,7,7,8,8,12.5"));

    ReadSentence read;
    ASSERT_TRUE(readSentence(layout, line, read)) << read.error->text();
    EXPECT_EQ(read.checksum, ChecksumState::Ok);
    // Rendering the values that were read must give back the identical line, checksum tail
    // included.
    EXPECT_EQ(renderSentence(layout, read.values), line);
    // Entry 3 is the counter; entry 4 holds one vector per group row, with SVPRN first.
    EXPECT_EQ(read.values[3].element.value, num(2)); // the counter
    ASSERT_EQ(read.values[4].repeats.size(), 2u);
    EXPECT_EQ(read.values[4].repeats[1][0].value, num(8));
    // Each value keeps the text it was read from in sent, next to the parsed value.
    EXPECT_EQ(read.values[4].repeats[1][0].sent, "8");
}

TEST_F(SentenceTest, AsciiReadingTellsWhatIsWrong)
{
    const SentenceLayout layout = asciiMessage();
    struct Row {
        std::string sentence;
        std::string problem; // empty: reads
    };
    // Traces: an optional field inside the group may be empty but not absent, so "1,7" ends too
    // early for SVSNR[1] while trailing ALT may be left out; after a count of 0, "1.0" fills ALT
    // and 5 and 6 are 2 fields over; a count of 5 needs more group fields than the line has; a
    // checksum of one digit is reported as sent 00.
    const Row rows[] = {
        // Optional elements may be empty or left out at the end; a required
        // element may be empty (no data yet).
        {sentence("RIVAZ,SVX,123519.00,4807.0380,N,1,7,,"), ""},
        {sentence("RIVAZ,SVX,123519.00,4807.0380,N,1,7"), "SVSNR[1]: missing (too few fields)"},
        {sentence("RIVAZ,SVX,123519.00,4807.0380,N,0"), ""},
        {sentence("RIVAZ,SVX,,,,0,"), ""},
        {"$RIVAZ,SVX,123519.00,4807.0380,N,0,\r\n", ""},
        {sentence("RIVAZ,SVX,123519.00"), "LAT: missing (too few fields)"},
        {sentence("RIVAZ,SVX,123519.00,4807.0380,N,0,1.0,5,6"), "too many fields (2 more than the message has)"},
        {sentence("RIVAZ,SVX,123519.00,48O7.0380,N,0,"), "LAT: not a position in degrees and minutes"},
        {sentence("RIVAZ,SVX,123519.00,4807.0380,N,2,7,40,x,41,"), "SVPRN[2]: not a number"},
        {sentence("RIVAZ,SVX,123519.00,4807.0380,N,13,7,40,"), "NSAT: out of range (13 repetitions, at most 12)"},
        {sentence("RIVAZ,SVX,123519.00,4807.0380,N,5,7,40,"), "NSAT: out of range (5 repetitions, more than the sentence holds)"},
        {sentence("RIVAZ,SVX,123519.00,4807.0380,N,-1,"), "NSAT: not a count of repetitions"},
        {"$RIVAZ,SVX,123519.00,4807.0380,N,0,*00\r\n", "bad checksum (sent 00, computed 78)"},
        {"$RIVAZ,SVX,123519.00,4807.0380,N,0,*2\r\n", "bad checksum (sent 00, computed 78)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.sentence);
        ReadSentence read;
        // The result of readSentence is ignored; sentenceProblem reports both read errors and
        // checksum mismatches, and gives none when the line is fine.
        readSentence(layout, row.sentence, read);
        const auto problem = sentenceProblem(read);
        EXPECT_EQ(problem ? problem->text() : std::string(), row.problem);
    }
    ReadSentence read;
    ASSERT_TRUE(readSentence(layout, "$RIVAZ,SVX,,,,0,", read));
    // A line with no tail at all reads, with the checksum marked Missing rather than bad.
    EXPECT_EQ(read.checksum, ChecksumState::Missing);
    // An empty required field reads as an empty value, not as an error.
    EXPECT_TRUE(read.values[0].element.value.isEmpty());
}

// The units of `stream` fed in pieces of `piece` bytes: "M:" and the bytes
// for a sentence of the project, "S:" for another sentence, "O:" for
// anything else. Without `finish`, those that come before the input ends.
std::vector<std::string> scanUnits(const SentenceCatalog &catalog, std::string_view stream, std::size_t piece,
                                   bool finish = true)
{
    // Units are drained after every piece, so a unit counts as out only once the bytes so far are
    // enough for the scanner to release it.
    SentenceScanner scanner(catalog);
    std::vector<std::string> units;
    ScannedUnit unit;
    auto take = [&] {
        while (scanner.next(unit))
            units.push_back((unit.layout ? "M:" : unit.kind == ScannedUnit::Kind::Sentence ? "S:" : "O:") +
                            std::string(unit.bytes));
    };
    // The last piece may be shorter; substr clips it at the end of the stream.
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        scanner.feed(stream.substr(at, piece));
        take();
    }
    // finish() lets the scanner release what it still holds once the input is over, such as a line
    // with no end.
    if (finish) {
        scanner.finish();
        take();
    }
    return units;
}

TEST_F(SentenceTest, BinaryFramingKeepsBytesThatLookLikeTheLineEnd)
{
    const SentenceLayout layout = binaryMessage();

    // The counter at entry 2 is never set, yet it renders and reads back as 2, the number of group
    // rows given.
    MessageValues values(layout.entries.size());
    // The bytes checked below show TOW sent least significant byte first.
    values[0].element.value = num(10.794); // 10794 = 0x2A2A: two "*"
    values[1].element.value = num(48.1173);
    // Each group row holds a value with no sent text, for SVPRN and SVSNR, so the bytes contain
    // line ends and a "$" inside the data.
    values[3].repeats = {{{num(10), {}}, {num(-2), {}}}, {{num(36), {}}, {num(13), {}}}}; // LF, "$", CR
    values[4].element.value = text("RX\n$1");
    values[5].element.value = num(545.25);
    const std::string bytes = renderSentence(layout, values);
    // After "$BIN," the binary fields follow with no separators.
    EXPECT_EQ(bytes.substr(0, 9), std::string("$BIN,\x2A\x2A\0\0", 9));
    // The tail is "*", two checksum characters, CR and LF, so "*" sits five bytes from the end.
    EXPECT_EQ(bytes.substr(bytes.size() - 5, 1), "*");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    ReadSentence read;
    // The reader takes field lengths from the layout, so the CR, LF and "$" inside the data do not
    // end the sentence.
    ASSERT_TRUE(readSentence(layout, bytes, read)) << read.error->text();
    EXPECT_EQ(read.checksum, ChecksumState::Ok);
    EXPECT_EQ(read.values[0].element.value, num(10.794));
    EXPECT_EQ(read.values[2].element.value, num(2));
    EXPECT_EQ(read.values[3].repeats[1][0].value, num(36));
    EXPECT_EQ(read.values[3].repeats[0][1].value, num(-2));
    EXPECT_EQ(read.values[4].element.value, text("RX\n$1"));
    EXPECT_EQ(renderSentence(layout, read.values), bytes);

    // Cut short, or with bytes the message does not have.
    const struct {
        // Traces: 12 bytes hold "$BIN," and TOW's 4 bytes but only 3 of LAT's 8; dropping 7 bytes
        // cuts off the tail and 2 of ALT's 4 bytes; "xx*00" after the fields counts as 5 surplus
        // bytes; 5 plus 12 zero bytes then 0x0D gives a count of 13.
        std::string bytes;
        std::string problem;
    } damaged[] = {
        {bytes.substr(0, 12), "LAT: too few bytes"},
        {bytes.substr(0, bytes.size() - 7) , "ALT: too few bytes"},
        {bytes.substr(0, bytes.size() - 5) + "xx*00\r\n", "too many bytes (5 more than the message has)"},
        {std::string("$BIN,\0\0\0\0\0\0\0\0\0\0\0\0\x0D", 18), "NSAT: out of range (13 repetitions, at most 12)"},
    };
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.problem);
        // The same ReadSentence is reused; each read must set its own error.
        EXPECT_FALSE(readSentence(layout, d.bytes, read));
        EXPECT_EQ(read.error->text(), d.problem);
    }

    // The scanner takes the binary sentence whole, whatever it holds, from a
    // stream cut into pieces anywhere.
    SentenceCatalog catalog([&] {
        // The catalog is built from a one-layout vector made by an immediately called lambda.
        std::vector<SentenceLayout> layouts{layout};
        return layouts;
    }());
    // The stream mixes a line of noise, the binary sentence twice and another sentence between
    // them.
    const std::string stream = "noise\r\n" + bytes + "$GPXYZ,1*00\r\n" + bytes;
    // The same units must come out whether bytes arrive one, two or seven at a time or all at
    // once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()}) {
        SCOPED_TRACE(piece);
        // Every unit is out before the input ends.
        EXPECT_EQ(scanUnits(catalog, stream, piece, false),
                  (std::vector<std::string>{"O:noise", "M:" + bytes, "S:$GPXYZ,1*00\r\n", "M:" + bytes}));
    }
}

TEST_F(SentenceTest, ScannerCutsAnyMixIntoSentencesAndLines)
{
    std::vector<SentenceLayout> layouts{asciiMessage()};
    SentenceCatalog catalog(std::move(layouts));
    // Unlike the scanner's units, "noise" lines come out without their line end, while sentences
    // keep theirs.
    const std::string ours = sentence("RIVAZ,SVX,123519.00,4807.0380,N,0,");
    // The blank line between the two sentences yields no unit, as the expected list shows.
    const std::string stream = std::string("\x01\x02garbage\n") + // noise before anything
                               "9.00,4807.0380,N*1F\r\n" +       // the end of a sentence begun before
                               ours +                             // one of ours, CR LF
                               "$GPGGA,1,2*7A\n" +               // another sentence, LF only
                               "\r\n" +                           // a blank line
                               "$RIVAZ,SVX,12$" + ours.substr(1) + // cut short by the next sentence
                               "$RIVAZ,SV";                       // the capture ends mid-sentence
    // "$RIVAZ,SVX,12" is cut short by the next "$" but still matches the layout by its title,
    // while "$RIVAZ,SV" at the end matches no layout and comes out only after finish().
    const std::vector<std::string> expected = {
        "O:\x01\x02garbage", "O:9.00,4807.0380,N*1F", "M:" + ours, "S:$GPGGA,1,2*7A\n",
        "M:$RIVAZ,SVX,12", "M:" + ours, "S:$RIVAZ,SV",
    };
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, stream.size()}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(scanUnits(catalog, stream, piece), expected);
    }

    ReadSentence read;
    // Reading against a catalog returns the matching layout, or nullptr with an error when no
    // title matches.
    EXPECT_EQ(readSentence(catalog, "$GPGGA,1,2*7A\r\n", read), nullptr);
    EXPECT_EQ(read.error->text(), "no such message in the project");
    EXPECT_EQ(readSentence(catalog, ours, read), &catalog.layouts().front());
    // The failed read left an error, and the successful read into the same object cleared it.
    EXPECT_FALSE(read.error);

    // A line that never ends goes out in pieces of the longest line.
    SentenceScanner scanner(catalog);
    // No finish() is called, so the three full pieces come out and the last 10 bytes stay held.
    scanner.feed(std::string(3 * SentenceScanner::kMaxLine + 10, 'x'));
    ScannedUnit unit;
    std::size_t pieces = 0;
    while (scanner.next(unit)) {
        ++pieces;
        EXPECT_EQ(unit.bytes.size(), SentenceScanner::kMaxLine);
    }
    EXPECT_EQ(pieces, 3u);
}

TEST_F(SentenceTest, ScannerGivesTheSameUnitsHoweverTheBytesArrive)
{
    std::vector<SentenceLayout> layouts{asciiMessage(), binaryMessage()};
    SentenceCatalog catalog(std::move(layouts));
    // A line or sentence is cut at this length, and the rest goes out as a new unit.
    constexpr std::size_t longest = SentenceScanner::kMaxLine;
    // 50000 starts of "$A" make one line of 100001 bytes, much longer than the longest line.
    std::string cut; // sentences cut short by the next, all on one line
    for (int i = 0; i < 50000; ++i)
        cut += "$A";
    cut += "\n";
    // Starts of binary sentences whose texts all run to one NUL far on,
    // where the checksum is missing.
    std::string overlapping;
    // Each start packs TOW, LAT, a count of 1, one group row and the text's beginning; the text
    // runs on across the starts that follow it.
    for (int i = 0; i < 3000; ++i)
        overlapping += std::string("$BIN,\x01\x02\x03\x04") + "AAAAAAAA" + "\x01" + "\x05\x06\x07" + "RX";
    // The final NUL, ALT's four bytes and a line with no checksum end every start at once.
    overlapping += std::string(1, '\0') + "ALTx" + "no checksum\r\n";
    // Rows without units are checked only for giving the same units however the stream is cut.
    const struct {
        const char *what;
        std::string stream;
        std::vector<std::string> units; // empty: only the same however cut
    } cases[] = {
        {"a line longer than the longest", std::string(longest + 100, 'x') + "\n",
         {"O:" + std::string(longest, 'x'), "O:" + std::string(100, 'x')}},
        {"a sentence longer than the longest", "$RIVAZ,SVX," + std::string(longest, 'y') + "\r\n",
         {"M:$RIVAZ,SVX," + std::string(longest - 11, 'y'), "O:" + std::string(11, 'y')}},
        {"sentences cut short by the next", cut, {}},
        {"binary starts whose texts run on", overlapping, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The scan of the whole stream at once is the reference that every other cut must match.
        const std::vector<std::string> whole = scanUnits(catalog, c.stream, c.stream.size());
        if (!c.units.empty()) {
            EXPECT_EQ(whole, c.units);
        }
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(scanUnits(catalog, c.stream, piece), whole);
        }
    }
    // Scanned whole, the overlapping starts give exactly one unit each, 3000 in all.
    EXPECT_EQ(scanUnits(catalog, overlapping, overlapping.size()).size(), 3000u);
}

TEST_F(SentenceTest, ABinaryCounterThatIsNoCountDoesNotHoldTheScannerBack)
{
    std::vector<SentenceLayout> layouts{binaryMessage(BC_INT8)};
    SentenceCatalog catalog(std::move(layouts));
    // A count of -1 can never be read, however many bytes follow: the line
    // goes out at its end, not when the input ends.
    const std::string line = std::string("$BIN,\x01\x02\x03\x04") + "AAAAAAAA" + "\xFF" + "abc\r\n";
    // The counter byte 0xFF is -1 as BC_INT8, followed by a few bytes and a line end.
    const std::string stream = line + "$GPXYZ,1*00\r\n";
    // Without finish(), the line and the sentence after it are already out, so a count that can
    // never be read does not make the scanner wait for more bytes.
    EXPECT_EQ(scanUnits(catalog, stream, stream.size(), false),
              (std::vector<std::string>{"M:" + line, "S:$GPXYZ,1*00\r\n"}));
    ReadSentence read;
    // The same line read on its own fails at the counter.
    EXPECT_FALSE(readSentence(catalog.layouts().front(), line, read));
    EXPECT_EQ(read.error->text(), "NSAT: not a count of repetitions");
}

TEST_F(SentenceTest, AReusedReadingKeepsNothingOfTheSentenceBefore)
{
    const SentenceLayout layout = asciiMessage();
    ReadSentence read;
    // The first read fills two group rows, whose values must not survive into the next read.
    ASSERT_TRUE(readSentence(layout, sentence("RIVAZ,SVX,123519.00,4807.0380,N,2,7,40,8,41,"), read));
    ASSERT_EQ(read.values[4].repeats.size(), 2u);
    // The second read has one row, with SVSNR empty and its sent text empty.
    ASSERT_TRUE(readSentence(layout, sentence("RIVAZ,SVX,123519.00,4807.0380,N,1,9,,"), read));
    ASSERT_EQ(read.values[4].repeats.size(), 1u);
    EXPECT_EQ(read.values[4].repeats[0][0].value, num(9));
    EXPECT_TRUE(read.values[4].repeats[0][1].value.isEmpty());
    EXPECT_EQ(read.values[4].repeats[0][1].sent, "");

    // A reading that stops at an error holds nothing behind it.
    EXPECT_FALSE(readSentence(layout, sentence("RIVAZ,SVX,123519.00,4807.0380,N,2,7,40,x,41,"), read));
    // Reading stops at the "x" of SVPRN[2]: the first row is whole, SVSNR of the second row and
    // ALT are empty.
    ASSERT_EQ(read.values[4].repeats.size(), 2u);
    EXPECT_EQ(read.values[4].repeats[0][1].value, num(40));
    EXPECT_TRUE(read.values[4].repeats[1][1].value.isEmpty());
    EXPECT_TRUE(read.values[5].element.value.isEmpty());
    // This read stops at LAT, so UTC1 holds its value while LATHEM and the group are reset.
    EXPECT_FALSE(readSentence(layout, sentence("RIVAZ,SVX,123519.00,48O7,N,2,7,40,8,41,"), read));
    EXPECT_EQ(read.values[0].element.value, num(123519));
    EXPECT_TRUE(read.values[2].element.value.isEmpty());
    EXPECT_EQ(read.values[2].element.sent, "");
    EXPECT_TRUE(read.values[4].repeats.empty());

    // Another message read into the same values.
    const SentenceLayout binary = binaryMessage();
    // Values sized for the binary layout; the counter is again left unset and derived from the
    // single group row.
    MessageValues values(binary.entries.size());
    values[3].repeats = {{{num(1), {}}, {num(2), {}}}};
    values[4].element.value = text("RX");
    // The same ReadSentence, last used with the ASCII layout, now takes the binary one.
    ASSERT_TRUE(readSentence(binary, renderSentence(binary, values), read)) << read.error->text();
    ASSERT_EQ(read.values.size(), binary.entries.size());
    ASSERT_EQ(read.values[3].repeats.size(), 1u);
    EXPECT_EQ(read.values[3].repeats[0][1].value, num(2));
    // Entry 4 is the text here, and the group rows left there by the ASCII reads are gone.
    EXPECT_TRUE(read.values[4].repeats.empty());
    EXPECT_EQ(read.values[4].element.value, text("RX"));
}

// The demo's messages: every one has a sample that reads back.
TEST(DemoSentences, EverySampleHasAValidChecksumAndReadsBack)
{
    // The demo must hold more than 10 messages, so the loop below covers a real set.
    const test::DemoDefinitions demo;
    ASSERT_GT(demo.messages.size(), 10u);
    const std::vector<SentenceLayout> layouts = demo.layouts();
    for (const SentenceLayout &layout : layouts) {
        SCOPED_TRACE(layout.title);
        // complete() must hold before a layout is rendered and read.
        ASSERT_TRUE(layout.complete());
        const std::string line = renderSentence(layout, sampleValues(layout));
        ReadSentence read;
        ASSERT_TRUE(readSentence(layout, line, read)) << read.error->text();
        EXPECT_EQ(read.checksum, ChecksumState::Ok);
        EXPECT_EQ(renderSentence(layout, read.values), line);
        // Values a second later change, and read back as well.
        const std::string live = renderSentence(layout, liveValues(layout, 61.0, 123620.5));
        // The live values must read back and render to the same line.
        ASSERT_TRUE(readSentence(layout, live, read)) << read.error->text();
        EXPECT_EQ(renderSentence(layout, read.values), live);
    }
    // The first demo layout's sample line is pinned character by character, checksum included.
    EXPECT_EQ(sampleLine(layouts.front()), "$FIX,123519.00,4807.0380,N,01131.0000,E,7,7,+00012.50,-0003.2,012.5,7*7F");
}

TEST(DemoSentences, AnElementWithoutDataIsNamedInTheSampleLine)
{
    MessageDef m;
    m.setTitle("RIVAZ,ABC");
    MessageItem known;
    known.name = "A";
    MessageItem unknown;
    // "NOPE" has no field in the dictionary, so linking leaves this item without data.
    unknown.name = "NOPE";
    m.addItem(known);
    m.addItem(unknown);
    DataDictionary dictionary;
    DataField a("A");
    a.type = T_NAT;
    dictionary.insert(a);
    linkItems(m, dictionary);
    // The known T_NAT item renders its sample 7, and the item without data is named in angle
    // brackets in its place.
    EXPECT_EQ(sampleLine(layoutOf(m)), "$RIVAZ,ABC,7,<NOPE: no data>");
}

} // namespace
} // namespace rvf
