/*
 * Holds the scanners that are too long to inline: compactText copies text up to a stop character
 * without its whitespace, and isCommentLine and skipCommentLines find and pass over lines that
 * start with ";" or "//" after blanks.
 */
#include "TextScan.h"

#include <cstring>

namespace rvf {

std::string &compactText(std::string &dest, std::string_view source, char stop1, char stop2)
{
    dest.clear();
    std::size_t end = source.size();
    if ((stop1 == '\n' && stop2 == '\r') || (stop1 == '\r' && stop2 == '\n')) {
        // The line-value case, asked for by every compact section: one pass
        // that stops at the line's end instead of a search through the rest
        // of the block for each stop.
        end = static_cast<std::size_t>(findEither(source.data(), source.data() + end, '\n', '\r') -
                                       source.data());
    } else {
        // Each stop that is found shortens the search range, so the earlier of the two stops sets
        // the end.
        for (char stop : {stop1, stop2}) {
            if (stop == '\0')
                continue;
            if (const void *found = std::memchr(source.data(), stop, end))
                end = static_cast<std::size_t>(static_cast<const char *>(found) - source.data());
        }
    }
    dest.reserve(end);
    std::size_t runStart = 0;
    // Whitespace splits the text into runs, and each run is copied whole; " a b" becomes "ab".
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
    return p != npos && startsCommentAt(text, p);
}

std::size_t skipCommentLines(std::string_view text, std::size_t from)
{
    std::size_t p = from;
    while (p < text.size()) {
        const std::size_t start = skipSpace(text, p);
        if (start == npos)
            return npos;
        if (!startsCommentAt(text, start))
            break;
        // A comment line ends only at LF, so a CR inside it stays part of the comment.
        const std::size_t lf = text.find('\n', start);
        p = lf == npos ? text.size() : lf + 1;
    }
    return skipSpace(text, p);
}

} // namespace rvf
