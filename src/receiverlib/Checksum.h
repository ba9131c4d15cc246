#pragma once
// The checksum of NMEA-style sentences: the XOR of the bytes between "$" and
// "*", written as two upper-case hexadecimal digits.

#include <cstdint>
#include <string>
#include <string_view>

namespace rvf {

// The XOR of `length` bytes of `text`.
std::uint8_t xorChecksum(const char *text, int length);

// True when the sentence ("$body*hh", optionally followed by CR LF) carries
// its own valid checksum.
bool hasValidChecksum(const char *sentence, int length);

// "$" + body + "*hh" + CR LF.
std::string sentenceWithChecksum(std::string_view body);

} // namespace rvf
