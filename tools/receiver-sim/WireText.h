#pragma once
// Sentence text on the wire: "$" body "*" two upper-case hex digits CR LF,
// the checksum being the XOR of the body bytes (the sentences library's).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

inline constexpr std::size_t kMaxSentence = 1024; // from "$" to LF inclusive

std::string makeSentence(std::string_view body);

// The body of a received line ("$...*hh", CR LF already taken off) when its
// checksum is there and right.
std::optional<std::string_view> verifiedBody(std::string_view line);

std::string toHex(std::string_view bytes);
// Hex digits of either case, an even number of them.
std::optional<std::string> fromHex(std::string_view hex);

// A decimal number of digits only (no sign, no blanks), at most `limit`.
std::optional<std::uint64_t> parseDecimal(std::string_view text, std::uint64_t limit);

} // namespace sim
