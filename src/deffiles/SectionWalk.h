#pragma once
// The walk over the sections of one block, shared by both file kinds, and the
// ways a section handler reads its value.

#include "TextScan.h"

#include <string>
#include <string_view>

namespace rvf {

// Calls handle(keywordIndex, valuePosition) for every section of the block and
// continues at the position the handler returns. valuePosition is npos when
// the keyword line ends the block. Of several consecutive keyword lines only
// the last counts; lines that are neither keywords nor consumed are skipped.
// Where the value behind a keyword line starts: the next non-blank position,
// past any comment there. A block holds no comment lines, but a bare CR ends
// a line for the walk and not for the block reader, so a comment can still
// stand behind one; taken as a value it could never be written back.
inline std::size_t valueStart(std::string_view text, std::size_t from)
{
    const std::size_t pos = skipSpace(text, from);
    return pos != npos && startsCommentAt(text, pos) ? skipCommentLines(text, pos) : pos;
}

template <class Match, class Handle>
void walkSections(std::string_view text, Match match, Handle handle)
{
    std::size_t pos = 0;
    while (pos != npos && pos < text.size()) {
        // On a character that is neither blank nor a comment's start the skip
        // would stay where it is; that is every section of a block from the
        // reader, so ask only when there is something to skip.
        if (isSpace(text[pos]) || startsCommentAt(text, pos)) {
            pos = skipCommentLines(text, pos);
            if (pos == npos)
                break;
        }
        std::size_t eol = lineEnd(text, pos);
        int keyword = match(text.substr(pos, eol - pos));
        if (keyword < 0) {
            pos = skipSpace(text, eol);
            continue; // a stray value line
        }
        pos = valueStart(text, eol);
        while (pos != npos) {
            eol = lineEnd(text, pos);
            const int next = match(text.substr(pos, eol - pos));
            if (next < 0)
                break;
            keyword = next;
            pos = valueStart(text, eol);
        }
        pos = handle(keyword, pos);
    }
}

// Value reading modes. Each returns the position at which the walk goes on:
// the first non-whitespace character after what was measured, or npos.

// The rest of the line up to CR or LF (or `stop`, when not NUL).
inline std::size_t readLineValue(std::string_view text, std::size_t pos, std::string &value,
                                 char stop = '\0')
{
    std::size_t end = lineEnd(text, pos);
    if (stop != '\0') {
        const char *line = text.data() + pos;
        end = pos + static_cast<std::size_t>(findChar(line, text.data() + end, stop) - line);
    }
    value.assign(text.substr(pos, end - pos));
    return skipSpace(text, end);
}

// The line without whitespace. The position returned is measured by the
// compacted length, so it may fall inside the line when the line held
// blanks; the walk then skips the rest as a stray line.
inline std::size_t readCompactValue(std::string_view text, std::size_t pos, std::string &value)
{
    compactText(value, text.substr(pos), '\n', '\r');
    return skipSpace(text, pos + value.size());
}

// Calls line(lineText) for the first value line and every following line up
// to the next keyword line, which is not consumed.
template <class Match, class Line>
std::size_t forEachValueLine(std::string_view text, std::size_t pos, Match match, Line line)
{
    bool first = true;
    while (pos != npos) {
        const std::size_t eol = lineEnd(text, pos);
        const std::string_view current = text.substr(pos, eol - pos);
        if (!first && match(current) >= 0)
            break;
        line(current);
        first = false;
        pos = skipSpace(text, eol);
    }
    return pos;
}

} // namespace rvf
