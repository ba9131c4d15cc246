#pragma once
// Reading the numbers of the definition files. The files are the same in
// every locale, so nothing here depends on the C library's locale; values
// beyond the 32-bit range saturate instead of wrapping.

#include "TextScan.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace rvf {

struct ScannedInt {
    std::int32_t value;
    std::size_t length; // characters consumed, sign included
};

// A decimal integer at the start of `text`: optional sign (when allowed), then
// at least one digit. nullopt when there are no digits.
inline std::optional<ScannedInt> scanInt(std::string_view text, bool allowSign = true)
{
    std::size_t i = 0;
    bool negative = false;
    if (allowSign && i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    std::int64_t value = 0;
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (i < text.size() && isDigit(text[i])) {
        if (value < limit)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digitsStart)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        value = std::numeric_limits<std::int32_t>::min();
    return ScannedInt{static_cast<std::int32_t>(value), i};
}

// A decimal floating-point number at the start of `text`: optional sign,
// digits with an optional fraction, optional exponent. No "inf", "nan" or hex
// forms. nullopt when there is no number or it is out of the double range.
inline std::optional<double> scanDouble(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !(isDigit(text[i]) || text[i] == '.'))
        return std::nullopt;
    double value = 0.0;
    const auto [ptr, ec] =
        std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc())
        return std::nullopt;
    (void)ptr;
    return negative ? -value : value;
}

} // namespace rvf
