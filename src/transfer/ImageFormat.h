#pragma once
// The receiver image: a big-endian description of every user message for the
// receiver (the descriptor), a little-endian pack header, and one zlib stream
// of the project's message definition file, receiver data file and titles
// file, zero-padded so that the whole image is a multiple of 4 bytes long.

#include "MessageDescription.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rvf {

inline constexpr std::size_t kDescriptorCapacity = 65536;
inline constexpr std::size_t kPackHeaderSize = 20;

struct ImagePackHeader {
    std::uint32_t unpackedSize = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t messageFileSize = 0;
    std::uint32_t dataFileSize = 0;
    std::uint32_t titlesFileSize = 0;

    // Five u32, least significant byte first.
    std::string encode() const;
    static std::optional<ImagePackHeader> decode(std::string_view bytes);
    friend bool operator==(const ImagePackHeader &, const ImagePackHeader &) = default;
};

// Appends `count` elements of `elementSize` bytes (1, 2, 4 or 8) from
// `source`, each most significant byte first; an 8-byte element goes as two
// 4-byte halves, the low-order half first. Returns the bytes appended, or -1
// (and nothing written) when they would not fit into `capacity`.
int putBigEndian(std::uint8_t *buffer, std::size_t offset, std::size_t capacity, const void *source,
                 int elementSize, int count);
// A text and its NUL.
int putString(std::string_view text, std::uint8_t *buffer, std::size_t offset, std::size_t capacity);

// The three definition files packed into an image.
struct PackedFiles {
    std::string messageFile;
    std::string dataFile;
    std::string titlesFile;
};

// Compresses the concatenation of the three files as the receiver expects
// (zlib, level 9, window bits 15, memory level 8, default strategy, in one
// pass). On success returns the pack header and the packed bytes, padded so
// that descriptorLength + 20 + packed size is a multiple of 4; on failure
// returns nullopt and the reason in `error`.
struct Packed {
    ImagePackHeader header;
    std::string bytes;
};
std::optional<Packed> packFiles(const PackedFiles &files, std::size_t descriptorLength, std::string &error);

// Inflates packed data and checks it against the header: the stream must end
// within the packed bytes, give exactly the unpacked size, and the three file
// sizes must add up to it. nullopt (with the reason) otherwise.
std::optional<PackedFiles> unpackFiles(const ImagePackHeader &header, std::string_view packed, std::string &error);

} // namespace rvf
