#include "SentenceScanner.h"

#include <algorithm>
#include <cstring>

namespace rvf {

SentenceCatalog::SentenceCatalog(std::vector<SentenceLayout> layouts) : layouts_(std::move(layouts)), byHead_(kBuckets)
{
    for (std::size_t i = 0; i < layouts_.size(); ++i) {
        const std::string &head = layouts_[i].head;
        longestHead_ = std::max(longestHead_, head.size());
        // The first message stored under a head is the one found; a head
        // without a title ("$,") is looked at every time.
        auto &bucket = head.size() < 3 ? untitled_ : byHead_[bucketOf(head[1], head[2])];
        if (std::none_of(bucket.begin(), bucket.end(), [&](std::size_t j) { return layouts_[j].head == head; }))
            bucket.push_back(i);
    }
}

const SentenceLayout *SentenceCatalog::match(std::string_view bytes) const
{
    const SentenceLayout *found = nullptr;
    auto take = [&](const std::vector<std::size_t> &candidates) {
        for (std::size_t i : candidates) {
            const std::string &head = layouts_[i].head;
            if (bytes.starts_with(head) && (!found || head.size() > found->head.size()))
                found = &layouts_[i];
        }
    };
    take(untitled_);
    if (bytes.size() >= 3 && !byHead_.empty())
        take(byHead_[bucketOf(bytes[1], bytes[2])]);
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
        lineEnds_.shift(pos_);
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
    // The first line end or "$" of the unit, each byte looked at once: the
    // bytes searched before are not searched again when more come, and the
    // line end found stays known to the units cut from the same line.
    const std::string_view bytes(buffer_);
    const std::size_t limit = std::min(bytes.size(), pos_ + kMaxLine + 1);
    const std::size_t start = std::max(from, searched_);
    const std::size_t lineEnd = std::min(lineEnds_.next(bytes, start, '\n'), limit);
    if (start < lineEnd) {
        if (const void *dollar = std::memchr(bytes.data() + start, '$', lineEnd - start))
            return static_cast<std::size_t>(static_cast<const char *>(dollar) - bytes.data());
    }
    if (lineEnd < limit)
        return lineEnd;
    searched_ = std::max(start, limit);
    // None within the longest line: it goes out at that length.
    if (bytes.size() - pos_ > kMaxLine)
        return pos_ + kMaxLine;
    return finished_ ? bytes.size() : std::string::npos;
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
