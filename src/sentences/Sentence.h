#pragma once
// One sentence of a user message: rendered from values, read back into them.
//
// ASCII: "$" + title + "," + the elements separated by commas + "*" + the
// two hexadecimal digits of the XOR of every byte between "$" and "*" + CR LF.
// Binary: "$" + title + "," + the elements packed in their binary sizes
// (little-endian, texts ended by a NUL) + "*", the checksum and CR LF.

#include "FieldValue.h"
#include "SentenceLayout.h"

#include <optional>
#include <string>
#include <string_view>

namespace rvf {

// Appends the sentence, CR LF included.
void renderSentence(const SentenceLayout &layout, const MessageValues &values, std::string &out);
std::string renderSentence(const SentenceLayout &layout, const MessageValues &values);

enum class ChecksumState : std::uint8_t { Ok, Bad, Missing };

struct SentenceError {
    std::string element; // the element's id ("SVPRN[2]" inside a group); empty for the whole sentence
    std::string reason;
    // "ALT: not a number", or the reason alone.
    std::string text() const;
};

struct ReadSentence {
    ChecksumState checksum = ChecksumState::Missing;
    std::uint8_t sentSum = 0;     // the two digits the sentence carried
    std::uint8_t computedSum = 0; // what its bytes add up to
    MessageValues values;
    std::optional<SentenceError> error;
};

// Reads a sentence of `layout` (from its "$", with or without its line end).
// True when every element read; `out.error` says what did not otherwise.
// The checksum's state is told either way: a bad checksum is not a reading
// error here (the values are still what arrived), see sentenceProblem.
// `out` may be reused from call to call; its buffers are kept (reading a
// mix of messages, one per message keeps them all: SentenceCatalog::indexOf).
bool readSentence(const SentenceLayout &layout, std::string_view sentence, ReadSentence &out);

// Where a binary sentence that starts `bytes` ends: behind its checksum and
// line end when all of it is there, or that more bytes are needed, or that
// the bytes are not one (then it is read as a line like any other).
struct BinaryExtent {
    enum class State { Complete, NeedMore, Invalid };
    State state = State::Invalid;
    std::size_t length = 0;
};
// `atEnd`: no more bytes will come.
BinaryExtent binaryExtent(const SentenceLayout &layout, std::string_view bytes, bool atEnd, ReadSentence &scratch);

// Where the next of one byte value lies, remembered from search to search
// over bytes that only grow at their end, so that searches from places in
// between do not look at the same bytes again: none lies in [from, at),
// and one at `at` when `found`.
struct ByteSearch {
    std::size_t from = 0;
    std::size_t at = 0;
    bool found = false;

    // The first `byte` at or after `start`, or npos.
    std::size_t next(std::string_view bytes, std::size_t start, char byte);
    // The same bytes counted from `offset` bytes further on.
    void shift(std::size_t offset);
};

// How far the framing of one binary sentence has come, kept from call to
// call while its bytes arrive, so that each byte is looked at once however
// the bytes are cut into pieces. A sentence's length follows from its
// layout alone (texts run to their NUL, groups as their counters say); the
// values are not read here.
struct BinaryWalk {
    std::size_t entry = 0;  // the layout entry measured next
    std::size_t row = 0;    // inside a group: the repetition
    std::size_t member = 0; // and the member
    std::size_t pos = 0;    // the byte measured next; 0: not started
    bool failed = false;    // the bytes are no sentence of the message
    ByteSearch nul;         // the NULs ahead

    // The walk of a sentence that starts `offset` bytes after this one's:
    // what is known of the NULs ahead is kept.
    BinaryWalk next(std::size_t offset) const;
};
// The same, going on from `walk`; `bytes` are those of the call before with
// more at their end, and `scratch` is the one of the call before.
BinaryExtent binaryExtent(const SentenceLayout &layout, std::string_view bytes, bool atEnd, ReadSentence &scratch,
                          BinaryWalk &walk);

// The first thing wrong with a read sentence, a bad checksum included.
std::optional<SentenceError> sentenceProblem(const ReadSentence &read);

} // namespace rvf
