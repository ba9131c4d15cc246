/*
 * Computes, writes and checks the sentence checksum, the XOR of the bytes between "$" and "*".
 * sentenceChecksum folds the bytes eight at a time and then the rest one by one.
 * appendChecksumTail writes the sum as two upper-case digits with the line end. textChecksum
 * strips the line end, reads the two digits after the last "*" through hexByte, and compares them
 * with sentenceChecksum over the same bytes.
 */
#include "SentenceChecksum.h"

#include <cstring>

namespace rvf {

std::uint8_t sentenceChecksum(std::string_view bytes)
{
    // Eight bytes at a time; the XOR of the words' bytes is the XOR of all.
    std::uint64_t words = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        words ^= word;
    }
    // Folding the word in halves leaves the XOR of its eight bytes in the low byte. A view under
    // eight bytes skips the loop, so "AB" gives 0 here, then 0x41 ^ 0x42 = 0x03 below.
    words ^= words >> 32;
    words ^= words >> 16;
    words ^= words >> 8;
    auto sum = static_cast<std::uint8_t>(words);
    for (; i < bytes.size(); ++i)
        sum ^= static_cast<std::uint8_t>(bytes[i]);
    return sum;
}

void appendChecksumTail(std::string &sentence, std::uint8_t sum)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // The high nibble picks the first digit and the low nibble the second: a sum of 0x3C appends
    // "*3C\r\n".
    const char tail[] = {'*', digits[sum >> 4], digits[sum & 0x0F], '\r', '\n'};
    sentence.append(tail, sizeof tail);
}

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

std::optional<std::uint8_t> hexByte(char high, char low)
{
    const int h = hexValue(high), l = hexValue(low);
    if (h < 0 || l < 0)
        return std::nullopt;
    // Either case is accepted, so '3','c' and '3','C' both give 0x3C.
    return static_cast<std::uint8_t>(h << 4 | l);
}

TextChecksum textChecksum(std::string_view sentence)
{
    while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r'))
        sentence.remove_suffix(1);
    const std::size_t star = sentence.rfind('*');
    // The last "*" must be followed by exactly two characters; "$X*3" and a sentence without "*"
    // are Missing, not Bad.
    if (sentence.empty() || sentence.front() != '$' || star == std::string_view::npos || star + 3 != sentence.size())
        return TextChecksum::Missing;
    const auto sent = hexByte(sentence[star + 1], sentence[star + 2]);
    // The front is '$', so star is at least 1 and the range covers exactly the bytes between "$"
    // and "*".
    return sent && *sent == sentenceChecksum(sentence.substr(1, star - 1)) ? TextChecksum::Ok : TextChecksum::Bad;
}

} // namespace rvf
