#include "TextScan.h"

#include <algorithm>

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
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if ((stop1 != '\0' && c == stop1) || (stop2 != '\0' && c == stop2)) {
            end = i;
            break;
        }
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

bool isCommentLine(std::string_view text)
{
    const std::size_t p = skipSpace(text);
    if (p == npos)
        return false;
    return text[p] == ';' || text.substr(p, 2) == "//";
}

std::size_t lineEnd(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n')
            return i;
    return text.size();
}

std::size_t skipCommentLines(std::string_view text, std::size_t from)
{
    std::size_t p = from;
    while (p < text.size()) {
        const std::size_t start = skipSpace(text, p);
        if (start == npos)
            return npos;
        if (!(text[start] == ';' || text.substr(start, 2) == "//"))
            break;
        const std::size_t lf = text.find('\n', start);
        p = lf == npos ? text.size() : lf + 1;
    }
    return skipSpace(text, p);
}

namespace {

template <std::size_t N>
int matchKeyword(const std::array<std::string_view, N> &table, std::string_view line)
{
    if (isCommentLine(line))
        return -1;
    const std::size_t p = skipSpace(line);
    if (p == npos)
        return -1;
    const std::string_view rest = line.substr(p);
    for (std::size_t i = 0; i < N; ++i)
        if (rest.starts_with(table[i]))
            return static_cast<int>(i);
    return -1;
}

} // namespace

int matchMessageKeyword(std::string_view line) { return matchKeyword(MessageKeywords, line); }
int matchDataKeyword(std::string_view line) { return matchKeyword(DataKeywords, line); }

} // namespace rvf
