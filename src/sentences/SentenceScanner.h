#pragma once
// Receiver output as it comes off the line, cut into sentences: any mix of
// the project's messages, other sentences, binary noise, partial lines, CR LF
// or LF. A binary message runs to its checksum whatever bytes it holds; every
// other sentence runs to its line end, or to the next "$" (a sentence cut
// short by another). Linear in the input, however it is split into pieces.

#include "Sentence.h"
#include "SentenceLayout.h"

#include <string>
#include <string_view>
#include <vector>

namespace rvf {

// The project's messages, found by the head their sentences start with.
class SentenceCatalog {
public:
    SentenceCatalog() = default;
    explicit SentenceCatalog(std::vector<SentenceLayout> layouts);
    SentenceCatalog(const SentenceCatalog &) = delete;
    SentenceCatalog &operator=(const SentenceCatalog &) = delete;

    const std::vector<SentenceLayout> &layouts() const { return layouts_; }
    // The place of one of the catalogue's layouts in layouts(): reading a
    // mix of messages with one ReadSentence per message allocates nothing.
    std::size_t indexOf(const SentenceLayout &layout) const
    {
        return static_cast<std::size_t>(&layout - layouts_.data());
    }
    // The message whose head starts `bytes` (the longest head when several
    // do), or none.
    const SentenceLayout *match(std::string_view bytes) const;
    // The first message stored under exactly this title, or none.
    const SentenceLayout *find(std::string_view title) const;
    std::size_t longestHead() const { return longestHead_; }

private:
    // The heads by their second and third bytes (the title's first, and its
    // second or the comma): a sentence's head is among a handful of them.
    static std::size_t bucketOf(char second, char third)
    {
        return (static_cast<unsigned char>(second) * 31U + static_cast<unsigned char>(third)) % kBuckets;
    }
    static constexpr std::size_t kBuckets = 256;

    std::vector<SentenceLayout> layouts_;
    std::vector<std::vector<std::size_t>> byHead_;
    std::vector<std::size_t> untitled_;
    std::size_t longestHead_ = 0;
};

// Reads a sentence of whichever message of the catalogue it starts like;
// that message, or none with the error "no such message in the project".
const SentenceLayout *readSentence(const SentenceCatalog &catalog, std::string_view sentence, ReadSentence &out);

struct ScannedUnit {
    enum class Kind { Sentence, Other };
    Kind kind = Kind::Other;
    // A sentence from its "$" with its line end, or a line of anything else
    // without its line end.
    std::string_view bytes;
    const SentenceLayout *layout = nullptr; // a sentence of the project's, or none
};

class SentenceScanner {
public:
    static constexpr std::size_t kMaxLine = 65536;

    explicit SentenceScanner(const SentenceCatalog &catalog) : catalog_(catalog) {}

    // More bytes; the views of units taken before are no longer valid.
    void feed(std::string_view bytes);
    // No more bytes will come: what is left goes out as it is.
    void finish() { finished_ = true; }
    // The next complete unit, or false until more bytes come.
    bool next(ScannedUnit &unit);

private:
    bool nextOther(ScannedUnit &unit);
    bool nextSentence(ScannedUnit &unit);
    // Where the pending unit ends (its line end or the next "$" at or
    // after `from`, or its longest length), or npos until more bytes come.
    std::size_t lineStop(std::size_t from);
    // The next unit starts at `to`.
    void advance(std::size_t to);

    const SentenceCatalog &catalog_;
    std::string buffer_;
    std::size_t pos_ = 0;      // where the next unit starts
    std::size_t searched_ = 0; // no line end or "$" of the pending unit lies before this
    ByteSearch lineEnds_;
    bool finished_ = false;
    ReadSentence scratch_;
    BinaryWalk walk_; // the pending unit read as a binary sentence so far
};

} // namespace rvf
