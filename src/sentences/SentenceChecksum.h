#pragma once
// The checksum of the receiver's sentences: the XOR of every byte between
// "$" and "*", written as two upper-case hexadecimal digits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rvf {

std::uint8_t sentenceChecksum(std::string_view bytes);

// Appends "*", the two digits of `sum` and CR LF.
void appendChecksumTail(std::string &sentence, std::uint8_t sum);

// The value of two hexadecimal digits (either case), or none.
std::optional<std::uint8_t> hexByte(char high, char low);

// The checksum of a text sentence ("$" ... "*hh", a line end or not).
enum class TextChecksum : std::uint8_t { Ok, Bad, Missing };
TextChecksum textChecksum(std::string_view sentence);

} // namespace rvf
