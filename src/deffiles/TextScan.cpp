#include "TextScan.h"

#include <algorithm>
#include <cstring>

namespace rvf {

std::size_t skipSpace(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i)
        if (!isSpace(text[i]))
            return i;
    return npos;
}

std::size_t lastNonSpace(std::string_view text)
{
    for (std::size_t i = text.size(); i > 0; --i)
        if (!isSpace(text[i - 1]))
            return i - 1;
    return npos;
}

std::string &compactText(std::string &dest, std::string_view source, char stop1, char stop2)
{
    dest.clear();
    std::size_t end = source.size();
    for (char stop : {stop1, stop2}) {
        if (stop == '\0')
            continue;
        if (const void *found = std::memchr(source.data(), stop, end))
            end = static_cast<std::size_t>(static_cast<const char *>(found) - source.data());
    }
    dest.reserve(end);
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (isSpace(source[i])) {
            dest.append(source.data() + runStart, i - runStart);
            runStart = i + 1;
        }
    }
    dest.append(source.data() + runStart, end - runStart);
    return dest;
}

namespace {
bool startsComment(std::string_view text, std::size_t p);
}

bool isCommentLine(std::string_view text)
{
    const std::size_t p = skipSpace(text);
    return p != npos && startsComment(text, p);
}

std::size_t lineEnd(std::string_view text, std::size_t from)
{
    if (from >= text.size())
        return text.size();
    // Lines end in LF; a CR may still stand inside raw (clipboard) text.
    const char *begin = text.data() + from;
    std::size_t length = text.size() - from;
    if (const void *lf = std::memchr(begin, '\n', length))
        length = static_cast<std::size_t>(static_cast<const char *>(lf) - begin);
    if (const void *cr = std::memchr(begin, '\r', length))
        length = static_cast<std::size_t>(static_cast<const char *>(cr) - begin);
    return from + length;
}

std::size_t skipCommentLines(std::string_view text, std::size_t from)
{
    std::size_t p = from;
    while (p < text.size()) {
        const std::size_t start = skipSpace(text, p);
        if (start == npos)
            return npos;
        if (!startsComment(text, start))
            break;
        const std::size_t lf = text.find('\n', start);
        p = lf == npos ? text.size() : lf + 1;
    }
    return skipSpace(text, p);
}

namespace {

bool startsComment(std::string_view text, std::size_t p)
{
    return text[p] == ';' || (text[p] == '/' && p + 1 < text.size() && text[p + 1] == '/');
}

template <std::size_t N>
int matchKeyword(const std::array<std::string_view, N> &table, std::string_view line)
{
    const std::size_t p = skipSpace(line);
    if (p == npos || startsComment(line, p))
        return -1;
    const std::string_view rest = line.substr(p);
    for (std::size_t i = 0; i < N; ++i) {
        // Keywords are short: an inline comparison beats a library call.
        const std::string_view keyword = table[i];
        if (rest.size() < keyword.size() || rest[0] != keyword[0])
            continue;
        std::size_t k = 1;
        while (k < keyword.size() && rest[k] == keyword[k])
            ++k;
        if (k == keyword.size())
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

int matchMessageKeyword(std::string_view line) { return matchKeyword(MessageKeywords, line); }
int matchDataKeyword(std::string_view line) { return matchKeyword(DataKeywords, line); }

} // namespace rvf
