#pragma once
// The three code tables shared with the receiver: data types of the catalogue
// items and the output conversions of ASCII and binary messages. Row order is
// the order in which the user interface lists the entries; the ids are what the
// records store and what the receiver image carries.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace rvf {

struct TypeRow {
    std::uint32_t id;
    std::string_view word;
    std::string_view description;
};

enum class TypeTable { ParamType, AsciiConversion, BinaryConversion };

std::span<const TypeRow> rows(TypeTable table);

// Lookups go by id (first row with that id) or by word (exact, case-sensitive).
const TypeRow *findRow(TypeTable table, std::int64_t id);
std::optional<std::uint32_t> idOfWord(TypeTable table, std::string_view word);
// Empty when no row carries the id.
std::string_view wordOf(TypeTable table, std::int64_t id);
std::string_view descriptionOf(TypeTable table, std::int64_t id);

// Selected ids that other code refers to by name.
enum ParamTypeId : std::uint32_t {
    T_NAT = 0, T_SINT = 1, T_HEX = 2, T_ONOFF = 3, T_YN = 4, T_PORT = 5, T_SATMASK = 6,
    T_SITE = 7, T_STR = 8, T_DOUBLE = 9, T_REAL = 10, T_SREAL = 11, T_SREAL_NAT = 12,
    T_LAT = 13, T_LATHEM = 14, T_LON = 15, T_LNG = 16, T_LONHEM = 17, T_LNGHEM = 18,
    T_CHAR = 22, T_C_ALNUM = 23, T_C_PRINT = 24, T_AZIMUTH = 25, T_TIME1 = 26,
    T_TIME2 = 27, T_TIME3 = 28, T_TIME4 = 29, T_CHSV = 30, T_SV_W = 31,
    T_VAL_INT_ALH5 = 32, T_CH_BITSET = 33, T_LAT1 = 34, T_LON1 = 35, T_AZIMUTH1 = 36,
};

enum AsciiConversionId : std::int32_t {
    AC_SINT = 1, AC_ONOFF = 3, AC_YN = 4, AC_PORT = 5, AC_SITE = 7, AC_STR = 8,
    AC_REAL = 10, AC_LAT = 13, AC_LATHEM = 14, AC_LON = 15, AC_LONHEM = 17,
    AC_CHAR = 22, AC_C_ALNUM = 23, AC_C_PRINT = 24, AC_TIME = 26, AC_CHSV = 30,
    AC_SV_W = 31, AC_VAL_INT_ALH5 = 32, AC_CH_BITSET = 33,
};

enum BinaryConversionId : std::int32_t {
    BC_INT8 = 0, BC_INT16 = 1, BC_INT32 = 2, BC_UINT8 = 3, BC_UINT16 = 4,
    BC_UINT32 = 5, BC_FLOAT32 = 6, BC_FLOAT64 = 7, BC_TEXTSTRING = 8,
};

// The conversion a parameter gets when none is chosen yet.
std::int32_t defaultAsciiConversion(std::uint32_t paramType);
std::int32_t defaultBinaryConversion(std::uint32_t paramType);

} // namespace rvf
