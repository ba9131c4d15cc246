#pragma once
// Line and keyword handling shared by the message definition file and the
// receiver data file. Positions are offsets into a text; npos means "none".

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace rvf {

inline constexpr std::size_t npos = std::string_view::npos;

// Exactly these four; vertical tab, form feed, 0x85 and 0xA0 are ordinary.
constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// First non-whitespace position at or after `from`, or npos.
std::size_t skipSpace(std::string_view text, std::size_t from = 0);
// Last non-whitespace position, or npos.
std::size_t lastNonSpace(std::string_view text);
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

bool isCommentLine(std::string_view text);
// Skips the comment lines that start at `from`; returns skipSpace of the
// position reached.
std::size_t skipCommentLines(std::string_view text, std::size_t from = 0);

// End of the line that starts at `from`: the first CR or LF, or the text's end.
std::size_t lineEnd(std::string_view text, std::size_t from);

inline constexpr std::array<std::string_view, 13> MessageKeywords{
    "Command:", "Identifier:", "Type:", "Description:", "Setting parameters:", "Constants:",
    "Acknowledgment:", "Non-Acknowledgment:", "See also:", "Example:", "Note:",
    "Query command:", "Set command:",
};

inline constexpr std::array<std::string_view, 9> DataKeywords{
    "Data:", "Type:", "Description:", "Group:", "Identifier:", "Range:", "Default:",
    "Format:", "Maxindex:",
};

// Index of the keyword the line starts with (after leading whitespace), or -1.
int matchMessageKeyword(std::string_view line);
int matchDataKeyword(std::string_view line);

} // namespace rvf
