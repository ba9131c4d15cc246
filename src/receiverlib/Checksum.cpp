/*
 * Builds and checks NMEA-style sentences with sentenceChecksum, the XOR of the bytes between "$"
 * and the first "*".
 */
#include "Checksum.h"

#include "SentenceChecksum.h"

namespace rvf {

std::uint8_t xorChecksum(const char *text, int length)
{
    return length > 0 ? sentenceChecksum(std::string_view(text, static_cast<std::size_t>(length))) : 0;
}

bool hasValidChecksum(const char *sentence, int length)
{
    // Four bytes is the shortest form, "$*hh"; the first "*" must also have two bytes after it for
    // the digits.
    if (!sentence || length < 4 || sentence[0] != '$')
        return false;
    const std::string_view text(sentence, static_cast<std::size_t>(length));
    const std::size_t star = text.find('*');
    if (star == std::string_view::npos || star + 3 > text.size())
        return false;
    const auto sum = hexByte(text[star + 1], text[star + 2]);
    return sum && sentenceChecksum(text.substr(1, star - 1)) == *sum;
}

std::string sentenceWithChecksum(std::string_view body)
{
    std::string sentence;
    // One byte for "$", three for "*hh" and two for CR LF make 6 beyond the body.
    sentence.reserve(body.size() + 6);
    sentence.append("$").append(body);
    appendChecksumTail(sentence, sentenceChecksum(body));
    return sentence;
}

} // namespace rvf
