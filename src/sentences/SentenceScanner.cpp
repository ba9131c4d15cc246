#include "SentenceScanner.h"

#include <algorithm>
#include <cstring>

namespace rvf {

SentenceCatalog::SentenceCatalog(std::vector<SentenceLayout> layouts) : layouts_(std::move(layouts))
{
    for (std::size_t i = 0; i < layouts_.size(); ++i) {
        const std::string &head = layouts_[i].head;
        byHead_.try_emplace(std::string_view(head), i);
        longestHead_ = std::max(longestHead_, head.size());
        mostCommas_ = std::max(mostCommas_, static_cast<std::size_t>(std::count(head.begin(), head.end(), ',')));
    }
}

const SentenceLayout *SentenceCatalog::match(std::string_view bytes) const
{
    const SentenceLayout *found = nullptr;
    const std::size_t limit = std::min(bytes.size(), longestHead_);
    std::size_t commas = 0;
    for (std::size_t i = 1; i < limit && commas < mostCommas_; ++i) {
        if (bytes[i] != ',')
            continue;
        ++commas;
        if (auto it = byHead_.find(bytes.substr(0, i + 1)); it != byHead_.end())
            found = &layouts_[it->second];
    }
    return found;
}

const SentenceLayout *SentenceCatalog::find(std::string_view title) const
{
    for (const SentenceLayout &layout : layouts_)
        if (layout.title == title)
            return &layout;
    return nullptr;
}

const SentenceLayout *readSentence(const SentenceCatalog &catalog, std::string_view sentence, ReadSentence &out)
{
    const SentenceLayout *layout = catalog.match(sentence);
    if (!layout) {
        out = ReadSentence{};
        out.error = SentenceError{{}, "no such message in the project"};
        return nullptr;
    }
    readSentence(*layout, sentence, out);
    return layout;
}

void SentenceScanner::feed(std::string_view bytes)
{
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        searched_ -= std::min(searched_, pos_);
        pos_ = 0;
    }
    buffer_.append(bytes);
}

namespace {

std::string_view trimLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

} // namespace

std::size_t SentenceScanner::lineStop(std::size_t from)
{
    // The first line end or "$" of the unit, looked for once: the bytes
    // searched before are not searched again when more come.
    const char *data = buffer_.data();
    const std::size_t end = buffer_.size();
    const std::size_t limit = std::min(end, pos_ + kMaxLine + 1);
    std::size_t i = std::max(from, searched_);
    while (i < limit && data[i] != '\n' && data[i] != '$')
        ++i;
    if (i < limit)
        return i;
    searched_ = i;
    // None within the longest line: it goes out at that length.
    if (end - pos_ > kMaxLine)
        return pos_ + kMaxLine;
    return finished_ ? end : std::string::npos;
}

void SentenceScanner::advance(std::size_t to)
{
    walk_ = walk_.next(to - pos_);
    pos_ = to;
    searched_ = to;
}

bool SentenceScanner::nextOther(ScannedUnit &unit)
{
    // Anything up to the line end or the next "$".
    const std::size_t stop = lineStop(pos_);
    if (stop == std::string::npos)
        return false;
    const char *data = buffer_.data();
    const std::string_view line = trimLineEnd(std::string_view(data + pos_, stop - pos_));
    advance(stop < buffer_.size() && data[stop] == '\n' ? stop + 1 : stop);
    if (line.empty())
        return false; // a blank line: nothing to tell
    unit = {ScannedUnit::Kind::Other, line, nullptr};
    return true;
}

bool SentenceScanner::nextSentence(ScannedUnit &unit)
{
    const std::string_view rest(buffer_.data() + pos_, buffer_.size() - pos_);
    // Its message: the longest head the line starts with.
    const std::size_t headBytes = std::min(rest.size(), catalog_.longestHead());
    const std::size_t headEnd = std::min(rest.substr(0, headBytes).find('\n'), headBytes);
    if (headEnd == rest.size() && !finished_ && rest.size() < catalog_.longestHead())
        return false; // not even the head is there yet
    const SentenceLayout *layout = catalog_.match(rest.substr(0, headEnd));
    if (layout && layout->binary && !walk_.failed) {
        const bool full = rest.size() >= kMaxLine;
        const BinaryExtent extent =
            binaryExtent(*layout, rest.substr(0, kMaxLine), finished_ || full, scratch_, walk_);
        if (extent.state == BinaryExtent::State::Complete) {
            unit = {ScannedUnit::Kind::Sentence, rest.substr(0, extent.length), layout};
            advance(pos_ + extent.length);
            return true;
        }
        if (extent.state == BinaryExtent::State::NeedMore && !finished_ && !full)
            return false;
        // Not a whole binary sentence: a line like any other.
    }
    // A "$" inside a text line starts another sentence: this one was cut.
    std::size_t stop = lineStop(pos_ + 1);
    if (stop == std::string::npos)
        return false;
    if (stop < buffer_.size() && buffer_[stop] == '\n')
        ++stop;
    if (layout && stop - pos_ < layout->head.size())
        layout = nullptr;
    unit = {ScannedUnit::Kind::Sentence, rest.substr(0, stop - pos_), layout};
    advance(stop);
    return true;
}

bool SentenceScanner::next(ScannedUnit &unit)
{
    while (pos_ < buffer_.size()) {
        if (buffer_[pos_] == '$')
            return nextSentence(unit);
        const std::size_t before = pos_;
        if (nextOther(unit))
            return true;
        if (pos_ == before)
            return false; // waiting for more
    }
    return false;
}

} // namespace rvf
