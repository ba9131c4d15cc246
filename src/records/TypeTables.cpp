/*
 * Keeps the three code tables as constant arrays and answers every lookup by a linear scan. rows
 * picks a table's array, and findRow, idOfWord, wordOf and descriptionOf all walk that span. The
 * two default-conversion functions do not use the arrays: they map a parameter type id straight to
 * an ASCII or binary conversion id through switches on the header's named ids. Ids absent from an
 * array, such as 19 to 21 among the parameter types, have no row, so lookups of them fail.
 */
#include "TypeTables.h"

#include <array>

namespace rvf {
namespace {

// Ids rise through the array but skip 19 to 21. Several rows share one description, so a
// description alone does not identify a row.
constexpr std::array paramTypeRows{
    TypeRow{0, "T_NAT", "Integer"},
    TypeRow{1, "T_SINT", "Integer"},
    TypeRow{2, "T_HEX", "Integer"},
    TypeRow{3, "T_ONOFF", "On\\Off switch"},
    TypeRow{4, "T_YN", "Yes\\No switch"},
    TypeRow{5, "T_PORT", "Port letter"},
    TypeRow{6, "T_SATMASK", "Satellite Mask"},
    TypeRow{7, "T_SITE", "Site ID"},
    TypeRow{8, "T_STR", "Text String"},
    TypeRow{9, "T_DOUBLE", "Double Float (64-bit)"},
    TypeRow{10, "T_REAL", "Float (32-bit)"},
    TypeRow{11, "T_SREAL", "Float (32-bit)"},
    TypeRow{12, "T_SREAL_NAT", "Float (32-bit)"},
    TypeRow{13, "T_LAT", "Latitude"},
    TypeRow{14, "T_LATHEM", "Latitude Hemisphere"},
    TypeRow{15, "T_LON", "Longitude"},
    TypeRow{16, "T_LNG", "Longitude"},
    TypeRow{17, "T_LONHEM", "Longitude Hemisphere"},
    TypeRow{18, "T_LNGHEM", "Longitude Hemisphere"},
    TypeRow{22, "T_CHAR", "Character"},
    TypeRow{23, "T_C_ALNUM", "Character"},
    TypeRow{24, "T_C_PRINT", "Character"},
    TypeRow{25, "T_AZIMUTH", "Azimuth"},
    TypeRow{26, "T_TIME1", "Time"},
    TypeRow{27, "T_TIME2", "Time"},
    TypeRow{28, "T_TIME3", "Time"},
    TypeRow{29, "T_TIME4", "Time"},
    TypeRow{30, "T_CHSV", "Channel - Satellite Pair"},
    TypeRow{31, "T_SV_W", "Satellite - Warning Pair"},
    TypeRow{32, "T_VAL_INT_ALH5", "Text String"},
    TypeRow{33, "T_CH_BITSET", "Bitset For Channels Or Satellites"},
    TypeRow{34, "T_LAT1", "Latitude"},
    TypeRow{35, "T_LON1", "Longitude"},
    TypeRow{36, "T_AZIMUTH1", "Azimuth"},
};

// Only the ids the ASCII side has. Words and descriptions differ from the parameter-type row of
// the same id: id 10 is "Real number" here and "Float (32-bit)" there.
constexpr std::array asciiConversionRows{
    TypeRow{1, "AC_SINT", "Integer"},
    TypeRow{3, "AC_ONOFF", "On\\Off switch"},
    TypeRow{4, "AC_YN", "Yes\\No switch"},
    TypeRow{5, "AC_PORT", "Port letter"},
    TypeRow{7, "AC_SITE", "Site ID"},
    TypeRow{8, "AC_STR", "Text String"},
    TypeRow{10, "AC_REAL", "Real number"},
    TypeRow{13, "AC_LAT", "Latitude"},
    TypeRow{14, "AC_LATHEM", "Latitude Hemisphere"},
    TypeRow{15, "AC_LON", "Longitude"},
    TypeRow{17, "AC_LONHEM", "Longitude Hemisphere"},
    TypeRow{22, "AC_CHAR", "Character"},
    TypeRow{23, "AC_C_ALNUM", "Alphanumeric character"},
    TypeRow{24, "AC_C_PRINT", "Printed character"},
    TypeRow{26, "AC_TIME", "Time"},
    TypeRow{30, "AC_CHSV", "Channel - Satellite Pair"},
    TypeRow{31, "AC_SV_W", "Satellite - Warning Pair"},
    TypeRow{32, "AC_VAL_INT_ALH5", "Value in International Alphabet N5"},
    TypeRow{33, "AC_CH_BITSET", "Bitset For Channels Or Satellites"},
};

// Ids run from 0 to 8 without gaps, one row per binary shape that packBinaryField knows.
constexpr std::array binaryConversionRows{
    TypeRow{0, "BC_INT8", "Signed Integer, 8-bit"},
    TypeRow{1, "BC_INT16", "Signed Integer, 16-bit"},
    TypeRow{2, "BC_INT32", "Signed Integer, 32-bit"},
    TypeRow{3, "BC_UINT8", "Unsigned Integer, 8-bit"},
    TypeRow{4, "BC_UINT16", "Unsigned Integer, 16-bit"},
    TypeRow{5, "BC_UINT32", "Unsigned Integer, 32-bit"},
    TypeRow{6, "BC_FLOAT32", "Real, 32-bit"},
    TypeRow{7, "BC_FLOAT64", "Real, 64-bit"},
    TypeRow{8, "BC_TEXTSTRING", "Text String"},
};

} // namespace

// The span views a static array and stays valid for the program's life.
std::span<const TypeRow> rows(TypeTable table)
{
    switch (table) {
    case TypeTable::ParamType:
        return paramTypeRows;
    case TypeTable::AsciiConversion:
        return asciiConversionRows;
    case TypeTable::BinaryConversion:
        return binaryConversionRows;
    }
    // Reached only for a value outside the three enumerators; the empty span makes every lookup on
    // it find nothing.
    return {};
}

// Taking a signed 64-bit id lets callers pass a value from a file unchecked: negative or oversized
// ids match no row and give nullptr. The pointer points into the static table.
const TypeRow *findRow(TypeTable table, std::int64_t id)
{
    for (const TypeRow &row : rows(table))
        if (row.id == id)
            return &row;
    return nullptr;
}

std::optional<std::uint32_t> idOfWord(TypeTable table, std::string_view word)
{
    // The readers ask this for every item; many words share a length, and
    // their last characters mostly tell them apart before a full comparison.
    if (word.empty())
        return std::nullopt;
    // The empty check above keeps word.back() defined here. No row word is empty, so row.back() is
    // defined too.
    for (const TypeRow &row : rows(table))
        if (row.word.size() == word.size() && row.word.back() == word.back() && row.word == word)
            return row.id;
    return std::nullopt;
}

// The views point at string literals in the static tables, so they never dangle.
std::string_view wordOf(TypeTable table, std::int64_t id)
{
    const TypeRow *row = findRow(table, id);
    return row ? row->word : std::string_view{};
}

std::string_view descriptionOf(TypeTable table, std::int64_t id)
{
    const TypeRow *row = findRow(table, id);
    return row ? row->description : std::string_view{};
}

// Types without their own ASCII conversion fall back: the satellite mask goes as text and the
// azimuth as a real. Any unlisted id, including 19 to 21 and 34 to 36, gets AC_SINT.
std::int32_t defaultAsciiConversion(std::uint32_t paramType)
{
    switch (paramType) {
    case T_NAT: case T_HEX: case T_SINT: return AC_SINT;
    case T_ONOFF: return AC_ONOFF;
    case T_YN: return AC_YN;
    case T_PORT: return AC_PORT;
    case T_SATMASK: return AC_STR;
    case T_SITE: return AC_SITE;
    case T_STR: return AC_STR;
    case T_DOUBLE: case T_REAL: case T_SREAL: case T_SREAL_NAT: return AC_REAL;
    case T_LAT: return AC_LAT;
    case T_LATHEM: return AC_LATHEM;
    case T_LON: case T_LNG: return AC_LON;
    case T_LONHEM: case T_LNGHEM: return AC_LONHEM;
    case T_CHAR: return AC_CHAR;
    case T_C_ALNUM: return AC_C_ALNUM;
    case T_C_PRINT: return AC_C_PRINT;
    case T_AZIMUTH: return AC_REAL;
    case T_TIME1: case T_TIME2: case T_TIME3: case T_TIME4: return AC_TIME;
    case T_CHSV: return AC_CHSV;
    case T_SV_W: return AC_SV_W;
    case T_VAL_INT_ALH5: return AC_VAL_INT_ALH5;
    case T_CH_BITSET: return AC_CH_BITSET;
    default: return AC_SINT;
    }
}

// Latitudes and longitudes go as 32-bit floats, the azimuth as a signed 32-bit integer, and
// T_ONOFF as a NUL-terminated text while T_YN goes as one byte. Any unlisted id, including 34 to
// 36, gets BC_INT32.
std::int32_t defaultBinaryConversion(std::uint32_t paramType)
{
    switch (paramType) {
    case T_NAT: case T_HEX: return BC_UINT32;
    case T_SINT: return BC_INT32;
    case T_ONOFF: return BC_TEXTSTRING;
    case T_YN: case T_PORT: return BC_INT8;
    case T_SATMASK: case T_SITE: case T_STR: return BC_TEXTSTRING;
    case T_DOUBLE: return BC_FLOAT64;
    case T_REAL: case T_SREAL: case T_SREAL_NAT: return BC_FLOAT32;
    case T_LAT: return BC_FLOAT32;
    case T_LATHEM: return BC_INT8;
    case T_LON: case T_LNG: return BC_FLOAT32;
    case T_LONHEM: case T_LNGHEM: return BC_INT8;
    case T_CHAR: case T_C_ALNUM: case T_C_PRINT: return BC_INT8;
    case T_AZIMUTH: return BC_INT32;
    case T_TIME1: case T_TIME2: case T_TIME3: case T_TIME4: return BC_UINT32;
    case T_CHSV: case T_SV_W: return BC_TEXTSTRING;
    case T_VAL_INT_ALH5: case T_CH_BITSET: return BC_INT8;
    default: return BC_INT32;
    }
}

} // namespace rvf
