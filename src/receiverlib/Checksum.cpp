#include "Checksum.h"

#include <cstdio>

namespace rvf {

std::uint8_t xorChecksum(const char *text, int length)
{
    std::uint8_t sum = 0;
    for (int i = 0; i < length; ++i)
        sum ^= static_cast<std::uint8_t>(text[i]);
    return sum;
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

bool hasValidChecksum(const char *sentence, int length)
{
    if (!sentence || length < 4 || sentence[0] != '$')
        return false;
    const std::string_view text(sentence, static_cast<std::size_t>(length));
    const std::size_t star = text.find('*');
    if (star == std::string_view::npos || star + 3 > text.size())
        return false;
    const int high = hexValue(text[star + 1]), low = hexValue(text[star + 2]);
    if (high < 0 || low < 0)
        return false;
    return xorChecksum(sentence + 1, static_cast<int>(star) - 1) == (high << 4 | low);
}

std::string sentenceWithChecksum(std::string_view body)
{
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", xorChecksum(body.data(), static_cast<int>(body.size())));
    std::string sentence;
    sentence.reserve(body.size() + 6);
    sentence.append("$").append(body).append(tail);
    return sentence;
}

} // namespace rvf
