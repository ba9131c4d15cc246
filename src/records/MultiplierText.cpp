/*
 * Formats a double by raising the general-notation precision from six digits until the text reads
 * back to exactly the same value, stopping at 17.
 */
#include "MultiplierText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace rvf {

std::string formatMultiplier(double value)
{
    // 17 significant digits always read back to the same double.
    constexpr int kMostDigits = 17;
    char buffer[32];
    // Example: 0.1 stops at six digits as "0.1", while 0.1234567 needs seven. Non-finite values
    // return at the first pass.
    for (int precision = 6;; ++precision) {
        char *end =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision).ptr;
        double back = 0.0;
        const auto read = std::from_chars(buffer, end, back);
        const bool exact = read.ec == std::errc() && read.ptr == end && back == value;
        if (exact || precision == kMostDigits || !std::isfinite(value))
            return std::string(buffer, end);
    }
}

} // namespace rvf
