#pragma once
// Line and keyword handling shared by the message definition file and the
// receiver data file. Positions are offsets into a text; npos means "none".

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rvf {

inline constexpr std::size_t npos = std::string_view::npos;

// Exactly these four; vertical tab, form feed, 0x85 and 0xA0 are ordinary.
constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// First non-whitespace position at or after `from`, or npos.
inline std::size_t skipSpace(std::string_view text, std::size_t from = 0)
{
    for (std::size_t i = from; i < text.size(); ++i)
        if (!isSpace(text[i]))
            return i;
    return npos;
}

// Last non-whitespace position, or npos.
inline std::size_t lastNonSpace(std::string_view text)
{
    for (std::size_t i = text.size(); i > 0; --i)
        if (!isSpace(text[i - 1]))
            return i - 1;
    return npos;
}

// The first `a` or `b` in [p, end), or end. The readers ask this once or more
// for every line, and most lines are short: sixteen bytes at a time without a
// library call beats two memchr calls there, and is not far behind them on the
// long parameter lines.
inline const char *findEither(const char *p, const char *end, char a, char b)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, va), _mm_cmpeq_epi8(bytes, vb))));
        if (mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && *p != a && *p != b)
        ++p;
    return p;
}

inline const char *findChar(const char *p, const char *end, char c) { return findEither(p, end, c, c); }
// Copies `source` up to the first stop character (a NUL stop character stops
// nothing), leaving out whitespace. Replaces the content of `dest`.
std::string &compactText(std::string &dest, std::string_view source, char stop1 = '\0',
                         char stop2 = '\0');
inline std::string compactText(std::string_view source, char stop1 = '\0', char stop2 = '\0')
{
    std::string out;
    compactText(out, source, stop1, stop2);
    return out;
}

// Whether a comment starts at p (p < text.size()): ";" or "//".
inline bool startsCommentAt(std::string_view text, std::size_t p)
{
    return text[p] == ';' || (text[p] == '/' && p + 1 < text.size() && text[p + 1] == '/');
}

bool isCommentLine(std::string_view text);
// Skips the comment lines that start at `from`; returns skipSpace of the
// position reached.
std::size_t skipCommentLines(std::string_view text, std::size_t from = 0);

// End of the line that starts at `from`: the first CR or LF, or the text's end.
inline std::size_t lineEnd(std::string_view text, std::size_t from)
{
    if (from >= text.size())
        return text.size();
    // Lines end in LF; a CR may still stand inside raw (clipboard) text.
    const char *begin = text.data();
    return static_cast<std::size_t>(findEither(begin + from, begin + text.size(), '\n', '\r') - begin);
}

inline constexpr std::array<std::string_view, 13> MessageKeywords{
    "Command:", "Identifier:", "Type:", "Description:", "Setting parameters:", "Constants:",
    "Acknowledgment:", "Non-Acknowledgment:", "See also:", "Example:", "Note:",
    "Query command:", "Set command:",
};

inline constexpr std::array<std::string_view, 9> DataKeywords{
    "Data:", "Type:", "Description:", "Group:", "Identifier:", "Range:", "Default:",
    "Format:", "Maxindex:",
};

// For every first character, the keywords of the table starting with it, one
// bit each in table order.
template <std::size_t N>
constexpr std::array<std::uint32_t, 256> keywordStarts(const std::array<std::string_view, N> &table)
{
    static_assert(N <= 32);
    std::array<std::uint32_t, 256> starts{};
    for (std::size_t i = 0; i < N; ++i)
        starts[static_cast<unsigned char>(table[i][0])] |= std::uint32_t{1} << i;
    return starts;
}

// Index of the keyword the line starts with (after leading whitespace), or -1.
// The first keyword of the table that fits wins.
template <const auto &Table>
inline int matchKeyword(std::string_view line)
{
    // The walk asks this for every line, and most lines are values: the
    // first character alone rules out all keywords but a few.
    static constexpr auto starts = keywordStarts(Table);
    static_assert(starts[';'] == 0 && starts['/'] == 0, "a comment line must match no keyword");
    const std::size_t p = skipSpace(line);
    if (p == npos)
        return -1;
    const std::string_view rest = line.substr(p);
    std::uint32_t candidates = starts[static_cast<unsigned char>(rest[0])];
    while (candidates != 0) {
        const int i = std::countr_zero(candidates);
        candidates &= candidates - 1;
        // Keywords are short: an inline comparison beats a library call.
        const std::string_view keyword = Table[static_cast<std::size_t>(i)];
        if (rest.size() < keyword.size())
            continue;
        std::size_t k = 1;
        while (k < keyword.size() && rest[k] == keyword[k])
            ++k;
        if (k == keyword.size())
            return i;
    }
    return -1; // comment lines too: no keyword starts with ";" or "/"
}

inline int matchMessageKeyword(std::string_view line) { return matchKeyword<MessageKeywords>(line); }
inline int matchDataKeyword(std::string_view line) { return matchKeyword<DataKeywords>(line); }

} // namespace rvf
