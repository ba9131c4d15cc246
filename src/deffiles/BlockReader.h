#pragma once
// Cuts a definition file into blocks: one block per record, starting at its
// block keyword line ("Command:" or "Data:"). A block is handed out as its
// lines, each trimmed of surrounding whitespace and ended by one line feed;
// comment and blank lines are left out.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rvf {

class BlockReader {
public:
    // The file's bytes, read as they are (no line-end translation).
    explicit BlockReader(std::string bytes) : data_(std::move(bytes)) {}

    // Reads a whole file (readWholeFile); nullopt when it cannot be read, with
    // the reason in `why` when given.
    static std::optional<BlockReader> open(const std::string &path, std::string *why = nullptr);

    // The next block, valid until the next call; nullopt once the file has
    // been read to its end. A block may be empty (only blank or comment lines).
    std::optional<std::string_view> readNextMessageBlock() { return readNextBlock("Command:"); }
    std::optional<std::string_view> readNextDataBlock() { return readNextBlock("Data:"); }

    bool atEnd() const { return pos_ >= data_.size(); }

    // Longest physical line read at once; a longer line arrives in pieces.
    static constexpr std::size_t kMaxLineLength = 2047;

private:
    std::optional<std::string_view> readNextBlock(std::string_view keyword);
    // The next physical line's content (without its line end); advances pos_.
    std::string_view nextPhysicalLine();
    // Whether a form feed stands in the `length` bytes at `start`.
    bool formFeedWithin(std::size_t start, std::size_t length);

    std::string data_;
    std::size_t pos_ = 0;
    std::string block_;
    // The first form feed at or after a line start already passed (the
    // data's size when there is none); searched again once pos_ is past it.
    std::size_t formFeed_ = 0;
    bool formFeedKnown_ = false;
};

} // namespace rvf
