/*
 * Tests the record layer: the fixed type tables with their exact lookups and per-type default
 * conversions, message definitions with their field limits, clearing, item cap and copy behaviour,
 * the text composed for a conversion, the data dictionary's order and duplicate rules, and the
 * text form of multipliers. Each test builds its objects fresh, so no state passes between tests.
 * The expectations pin row counts, positions and strings exactly, so any change to a table's rows
 * or their order shows up here.
 */
#include "DataDictionary.h"
#include "MessageDef.h"
#include "MultiplierText.h"
#include "TypeTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace rvf;

// rows() is indexed by position and findRow() by id, and the two differ: position 19 of the
// parameter table holds T_CHAR while ids 19, 20 and 21 have no row at all.
TEST(TypeTables, RowsAreInTheirFixedOrder)
{
    EXPECT_EQ(rows(TypeTable::ParamType).size(), 34u);
    EXPECT_EQ(rows(TypeTable::AsciiConversion).size(), 19u);
    EXPECT_EQ(rows(TypeTable::BinaryConversion).size(), 9u);
    EXPECT_EQ(rows(TypeTable::ParamType)[19].word, "T_CHAR");
    EXPECT_EQ(rows(TypeTable::AsciiConversion)[18].word, "AC_CH_BITSET");
    // Each id here is one that no parameter row carries, including a negative one, and each must
    // give nullptr; the id is streamed so a failure names it.
    for (std::int64_t missing : {19, 20, 21, 37, -1})
        EXPECT_EQ(findRow(TypeTable::ParamType, missing), nullptr) << missing;
}

TEST(TypeTables, LookupsAreExact)
{
    // idOfWord matches the whole word exactly and is case sensitive: the lowercase form and the
    // prefix "T_LA" both give nullopt.
    EXPECT_EQ(idOfWord(TypeTable::ParamType, "T_LAT"), 13u);
    EXPECT_EQ(idOfWord(TypeTable::ParamType, "T_SREAL_NAT"), 12u);
    EXPECT_EQ(idOfWord(TypeTable::ParamType, "t_lat"), std::nullopt);
    EXPECT_EQ(idOfWord(TypeTable::ParamType, "T_LA"), std::nullopt);
    EXPECT_EQ(wordOf(TypeTable::AsciiConversion, 26), "AC_TIME");
    // Binary id 9 has no row, and wordOf answers with an empty string instead of failing.
    EXPECT_EQ(wordOf(TypeTable::BinaryConversion, 9), "");
    // The doubled backslash in the literal is a single backslash in the stored description.
    EXPECT_EQ(descriptionOf(TypeTable::ParamType, 3), "On\\Off switch");
    EXPECT_EQ(descriptionOf(TypeTable::AsciiConversion, 32), "Value in International Alphabet N5");
}

// Types outside the named set, 20 and 1000 here, fall back to AC_SINT and BC_INT32, the same pair
// that T_SINT, T_LAT1 and T_AZIMUTH1 get.
TEST(TypeTables, DefaultConversions)
{
    struct Case {
        std::uint32_t type;
        std::int32_t ascii;
        std::int32_t binary;
    };
    const std::vector<Case> cases = {
        {T_NAT, AC_SINT, BC_UINT32},      {T_HEX, AC_SINT, BC_UINT32},
        {T_SINT, AC_SINT, BC_INT32},      {T_ONOFF, AC_ONOFF, BC_TEXTSTRING},
        {T_YN, AC_YN, BC_INT8},           {T_SATMASK, AC_STR, BC_TEXTSTRING},
        {T_DOUBLE, AC_REAL, BC_FLOAT64},  {T_SREAL_NAT, AC_REAL, BC_FLOAT32},
        {T_LAT, AC_LAT, BC_FLOAT32},      {T_LNG, AC_LON, BC_FLOAT32},
        {T_LNGHEM, AC_LONHEM, BC_INT8},   {T_AZIMUTH, AC_REAL, BC_INT32},
        {T_TIME3, AC_TIME, BC_UINT32},    {T_SV_W, AC_SV_W, BC_TEXTSTRING},
        {T_CH_BITSET, AC_CH_BITSET, BC_INT8},
        {T_LAT1, AC_SINT, BC_INT32},      {T_AZIMUTH1, AC_SINT, BC_INT32},
        {20, AC_SINT, BC_INT32},          {1000, AC_SINT, BC_INT32},
    };
    for (const Case &c : cases) {
        // Streaming the type makes a failing row name the type it checked.
        EXPECT_EQ(defaultAsciiConversion(c.type), c.ascii) << c.type;
        EXPECT_EQ(defaultBinaryConversion(c.type), c.binary) << c.type;
    }
}

TEST(MessageDef, NewAndClearedKinds)
{
    // A fresh message and a cleared one carry different flags, 0x1A against 0x09, so clear() does
    // not bring back the constructor's defaults.
    MessageDef message;
    EXPECT_EQ(message.typeFlags, 0x1Au); // output, ASCII, the maker's header
    message.setTitle("ABC");
    message.setDescription("text");
    message.addItem(MessageItem{});
    message.clear();
    EXPECT_EQ(message.typeFlags, 0x09u); // input, ASCII
    EXPECT_EQ(message.title(), "");
    EXPECT_EQ(message.itemCount(), 0);
    // After clear() the description holds no value at all, not an empty string.
    EXPECT_FALSE(message.description.has_value());
}

TEST(MessageDef, FieldLimitsRefuseAndKeepTheOldValue)
{
    MessageDef message;
    // A title may hold at most 254 characters and an identifier at most 127; one character more
    // makes the setter return false.
    EXPECT_TRUE(message.setTitle(std::string(254, 'T')));
    EXPECT_FALSE(message.setTitle(std::string(255, 'X')));
    // The refused setter left the earlier value, so a failed set never truncates or empties the
    // field.
    EXPECT_EQ(message.title(), std::string(254, 'T'));
    EXPECT_TRUE(message.setIdentifier(std::string(127, 'I')));
    EXPECT_FALSE(message.setIdentifier(std::string(128, 'X')));
    EXPECT_EQ(message.identifier(), std::string(127, 'I'));
}

TEST(MessageDef, OwnedTextSettersStoreNoneForEmpty)
{
    MessageDef message;
    message.setAck("RIVAZ,ACK");
    EXPECT_EQ(message.ack, std::optional<std::string>("RIVAZ,ACK"));
    // Setting empty text stores no value, so has_value() is what tells an absent acknowledgement
    // from a set one.
    message.setAck("");
    EXPECT_FALSE(message.ack.has_value());
}

TEST(MessageDef, HundredAndFirstItemIsRefused)
{
    MessageDef message;
    // ASSERT stops the test at the first refusal, so every one of the first 100 items must be
    // accepted.
    for (int i = 0; i < 100; ++i) {
        MessageItem item;
        item.name = "P" + std::to_string(i);
        ASSERT_TRUE(message.addItem(item));
    }
    // The copy taken before the 101st add lets the test prove that a refused add leaves the list
    // untouched.
    const auto before = message.items();
    MessageItem extra;
    extra.name = "EXTRA";
    EXPECT_FALSE(message.addItem(extra));
    EXPECT_EQ(message.items(), before);
}

TEST(MessageDef, CopyIsDeepButSharesDataLinks)
{
    DataField field("ALT");
    MessageDef original;
    original.setTitle("ABC");
    original.setDescription("d");
    MessageItem item;
    item.name = "ALT";
    item.dataField = &field;
    original.addItem(item);

    // Copying duplicates the items and the owned description, so the edits to the copy below must
    // leave the original as it was.
    MessageDef copy = original;
    copy.item(0).name = "CHANGED";
    copy.description->append("x");
    EXPECT_EQ(original.item(0).name, "ALT");
    EXPECT_EQ(*original.description, "d");
    // The dataField pointer is copied as it stands, so both messages point at the same DataField,
    // which has to outlive them.
    EXPECT_EQ(copy.item(0).dataField, &field);
}

// For ASCII the word of the conversion is followed by a non-negative formatIndex (AC_REAL with 2
// gives "AC_REAL2"), while the binary word ignores it; a conversion that matches no row, -1
// included, leaves the text alone.
TEST(MessageDef, ComposeConversionText)
{
    struct Case {
        bool ascii;
        std::int32_t conversion;
        std::int32_t formatIndex;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {true, AC_REAL, -1, "AC_REAL"},
        {true, AC_REAL, 2, "AC_REAL2"},
        {true, AC_TIME, 1, "AC_TIME1"},
        {false, BC_TEXTSTRING, 3, "BC_TEXTSTRING"},
        {true, 2, -1, "previous"},   // no ASCII row carries 2
        {false, 9, -1, "previous"},  // nor a binary row 9
        {false, -1, -1, "previous"},
    };
    for (const Case &c : cases) {
        MessageItem item;
        // "previous" is a marker: it survives only when composeConversionText writes nothing.
        item.conversionText = "previous";
        item.conversion = c.conversion;
        item.formatIndex = c.formatIndex;
        composeConversionText(item, c.ascii);
        EXPECT_EQ(item.conversionText, c.expected) << c.conversion << "/" << c.formatIndex;
    }
}

// Fields iterate in descending order of their identifier bytes compared as unsigned values, an
// insert refuses an empty identifier, and a second insert with an identifier already present is
// refused and keeps the first field.
TEST(DataDictionary, DescendingUnsignedOrderAndFirstInsertWins)
{
    DataDictionary dictionary;
    for (const char *id : {"LAT", "ALT", "\xC4X", "lat", "NSAT", "ALT2"})
        EXPECT_TRUE(dictionary.insert(DataField(id)));
    DataField duplicate("LAT");
    duplicate.name = "second";
    EXPECT_FALSE(dictionary.insert(duplicate));
    EXPECT_FALSE(dictionary.insert(DataField("")));

    std::vector<std::string> order;
    for (const DataField &field : dictionary)
        order.push_back(field.identifier);
    // Traced byte by byte: 0xC4 is above 'l', lowercase is above uppercase, 'N' is above 'L', and
    // "ALT2" sorts above its prefix "ALT", so in descending order it comes before it.
    EXPECT_EQ(order, (std::vector<std::string>{"\xC4X", "lat", "NSAT", "LAT", "ALT2", "ALT"}));
    ASSERT_NE(dictionary.find("LAT"), nullptr);
    // The name is still empty, so the duplicate named "second" replaced nothing.
    EXPECT_EQ(dictionary.find("LAT")->name, "");
    // find is exact and case sensitive: "Lat" matches neither "LAT" nor "lat".
    EXPECT_EQ(dictionary.find("Lat"), nullptr);
}

TEST(MultiplierText, SixDigitsWhereTheyAreExactTheFewestThatReadBackOtherwise)
{
    // Multipliers that six significant digits carry are written as "%lg" always
    // wrote them; the others with the fewest digits that give the same double.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.5, "0.5"},
        {0.001, "0.001"},
        {1e-7, "1e-07"},
        {3.28084, "3.28084"},
        {1.852, "1.852"},
        {57.2958, "57.2958"},
        {100000.0, "100000"},
        {1e6, "1e+06"},
        {-2.5e7, "-2.5e+07"},
        {-0.0, "-0"},
        {1.609344, "1.609344"},
        {1.0000001, "1.0000001"},
        {123456789.0, "123456789"},
        {999999.5, "999999.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 + std::numeric_limits<double>::epsilon(), "1.0000000000000002"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
    };
    // Worked cases: 1.609344 and 999999.5 need seven significant digits, so they are written in
    // full; the six-digit text of denorm_min already reads back to the same double, so it stays
    // short.
    for (const auto &[value, expected] : cases) {
        const std::string text = formatMultiplier(value);
        EXPECT_EQ(text, expected) << expected;
        double back = 0.0;
        // from_chars must take the whole text, so no trailing character can slip through.
        const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_TRUE(read.ec == std::errc() && read.ptr == text.data() + text.size()) << text;
        // The bits are compared rather than the values, because -0.0 == 0.0 holds and only the
        // bits show that the sign was kept.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
    }
}
