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

bool SentenceScanner::nextOther(ScannedUnit &unit)
{
    // Anything up to the line end or the next "$".
    const char *data = buffer_.data();
    const std::size_t end = buffer_.size();
    std::size_t stop = std::max(pos_, searched_);
    while (stop < end && data[stop] != '\n' && data[stop] != '$')
        ++stop;
    if (stop == end) {
        if (!finished_ && end - pos_ <= kMaxLine) {
            searched_ = end;
            return false;
        }
        stop = std::min(end, pos_ + kMaxLine);
    }
    const std::string_view line = trimLineEnd(std::string_view(data + pos_, stop - pos_));
    pos_ = stop < end && data[stop] == '\n' ? stop + 1 : stop;
    searched_ = pos_;
    if (line.empty())
        return false; // a blank line: nothing to tell
    unit = {ScannedUnit::Kind::Other, line, nullptr};
    return true;
}

bool SentenceScanner::next(ScannedUnit &unit)
{
    while (pos_ < buffer_.size()) {
        const char *data = buffer_.data();
        const std::size_t end = buffer_.size();
        if (data[pos_] != '$') {
            const std::size_t before = pos_;
            if (nextOther(unit))
                return true;
            if (pos_ == before)
                return false; // waiting for more
            continue;
        }
        const std::size_t from = std::max(pos_ + 1, searched_);
        const void *lf = from < end ? std::memchr(data + from, '\n', end - from) : nullptr;
        std::size_t lineEnd = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - data) : end;
        if (!lf && !finished_ && end - pos_ < catalog_.longestHead()) {
            searched_ = end;
            return false; // not even the head is there yet
        }
        const std::string_view rest(data + pos_, end - pos_);
        const SentenceLayout *layout = catalog_.match(rest.substr(0, lineEnd - pos_));
        if (layout && layout->binary) {
            const BinaryExtent extent = binaryExtent(*layout, rest.substr(0, kMaxLine), finished_ || rest.size() >= kMaxLine, scratch_);
            if (extent.state == BinaryExtent::State::Complete) {
                unit = {ScannedUnit::Kind::Sentence, rest.substr(0, extent.length), layout};
                pos_ += extent.length;
                searched_ = pos_;
                return true;
            }
            if (extent.state == BinaryExtent::State::NeedMore && !finished_ && rest.size() < kMaxLine)
                return false;
            // Not a whole binary sentence: a line like any other.
        }
        if (!lf) {
            if (!finished_ && end - pos_ <= kMaxLine) {
                searched_ = end;
                return false;
            }
            lineEnd = std::min(end, pos_ + kMaxLine) - 1;
        }
        // A "$" inside a text line starts another sentence: this one was cut.
        std::size_t stop = lineEnd + 1;
        if (const void *dollar = std::memchr(data + pos_ + 1, '$', lineEnd - pos_))
            stop = static_cast<std::size_t>(static_cast<const char *>(dollar) - data);
        if (layout && stop - pos_ < layout->head.size())
            layout = nullptr;
        unit = {ScannedUnit::Kind::Sentence, std::string_view(data + pos_, stop - pos_), layout};
        pos_ = stop;
        searched_ = pos_;
        return true;
    }
    return false;
}

} // namespace rvf
