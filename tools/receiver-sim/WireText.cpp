/*
 * Builds and checks checksummed sentences and converts between bytes, hex digits and decimal text.
 * Hex output is always upper case.
 */
#include "WireText.h"

#include "SentenceChecksum.h"

#include <charconv>

namespace sim {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

} // namespace

std::string makeSentence(std::string_view body)
{
    std::string out;
    out.reserve(body.size() + 6);
    out += '$';
    out += body;
    rvf::appendChecksumTail(out, rvf::sentenceChecksum(body));
    return out;
}

std::optional<std::string_view> verifiedBody(std::string_view line)
{
    // The shortest accepted line is "$*hh" with an empty body. The "*" must be exactly three
    // characters from the end, so the checksum is the last two characters.
    if (line.size() < 4 || line.front() != '$' || line[line.size() - 3] != '*')
        return std::nullopt;
    const std::string_view body = line.substr(1, line.size() - 4);
    const std::uint8_t sum = rvf::sentenceChecksum(body);
    // The checksum digits are upper case by contract; lower case is a fault of the sender.
    if (line[line.size() - 2] != kHexDigits[sum >> 4] || line[line.size() - 1] != kHexDigits[sum & 0x0F])
        return std::nullopt;
    return body;
}

std::string toHex(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0x0F];
    }
    return out;
}

std::optional<std::string> fromHex(std::string_view hex)
{
    // An odd length is rejected before any digit is read.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto byte = rvf::hexByte(hex[i], hex[i + 1]);
        if (!byte)
            return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

std::optional<std::uint64_t> parseDecimal(std::string_view text, std::uint64_t limit)
{
    // At most 19 digits always fit in 64 bits, and the loop lets only digits reach from_chars. For
    // example, "0042" with limit 100 gives 42, and "101" gives nullopt.
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > limit)
        return std::nullopt;
    return value;
}

} // namespace sim
