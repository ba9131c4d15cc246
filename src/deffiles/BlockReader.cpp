#include "BlockReader.h"

#include "FileAccess.h"
#include "TextScan.h"

#include <cstring>

namespace rvf {

std::optional<BlockReader> BlockReader::open(const std::string &path, std::string *why)
{
    auto bytes = readWholeFile(path, why);
    if (!bytes)
        return std::nullopt;
    return BlockReader(std::move(*bytes));
}

std::string_view BlockReader::nextPhysicalLine()
{
    // The files come from a platform that reads them in text mode, where a
    // CR LF pair is one character; the length limit counts that way, the line
    // feed included. A CR not followed by LF is an ordinary (blank) character.
    const char *base = data_.data() + pos_;
    const std::size_t rest = data_.size() - pos_;
    const char *found = findChar(base, base + rest, '\n');
    if (found != base + rest) {
        const std::size_t lf = static_cast<std::size_t>(found - base);
        const std::size_t translated = lf + 1 - ((lf > 0 && base[lf - 1] == '\r') ? 1 : 0);
        if (translated <= kMaxLineLength) {
            pos_ += lf + 1;
            return {base, lf};
        }
    } else if (rest <= kMaxLineLength) {
        pos_ += rest;
        return {base, rest};
    }
    pos_ += kMaxLineLength;
    return {base, kMaxLineLength};
}

bool BlockReader::formFeedWithin(std::size_t start, std::size_t length)
{
    // Form feeds are rare (one per message at most), so one search ahead
    // serves many lines instead of a search through every line. Lines are
    // asked for in file order, and a line handed back is asked for again
    // from its own start, so no start lies before the one last searched from.
    if (!formFeedKnown_ || formFeed_ < start) {
        const void *found = std::memchr(data_.data() + start, '\f', data_.size() - start);
        formFeed_ = found ? static_cast<std::size_t>(static_cast<const char *>(found) - data_.data())
                          : data_.size();
        formFeedKnown_ = true;
    }
    return formFeed_ < start + length;
}

std::optional<std::string_view> BlockReader::readNextBlock(std::string_view keyword)
{
    block_.clear();
    if (atEnd())
        return std::nullopt;

    bool keywordSeen = false;
    while (!atEnd()) {
        const std::size_t lineStart = pos_;
        const std::string_view line = nextPhysicalLine();

        if (formFeedWithin(lineStart, line.size()))
            break; // a form feed ends the block; its line belongs to none

        // Trim in place: the line has a non-blank character once the front
        // scan stops short of its end, so the back scan needs no bound.
        const char *first = line.data();
        const char *last = first + line.size();
        while (first != last && isSpace(*first))
            ++first;
        if (first == last)
            continue;
        while (isSpace(last[-1]))
            --last;
        const std::string_view content(first, static_cast<std::size_t>(last - first));
        if (content[0] == ';' || content.starts_with("//"))
            continue;

        if (content[0] == keyword[0] && content.starts_with(keyword)) {
            if (keywordSeen) {
                pos_ = lineStart; // the next block starts with this line
                break;
            }
            keywordSeen = true;
        }
        block_.append(content);
        block_.push_back('\n');
    }
    return std::string_view(block_);
}

} // namespace rvf
