/*
 * Reads an upload container. parseContainer walks the bytes with a Reader cursor that refuses any
 * read past the end: first the magic, then a little-endian entry count, then each entry's fixed
 * header and its data. It checks every entry's data against the stored CRC-32, which crc32Of
 * computes with zlib. A short read, wrong magic, a count too large for the bytes, a CRC mismatch
 * or leftover bytes stops parsing with nullopt and a message in error. Entries are returned only
 * when the whole input was consumed, and error is left untouched then.
 */
#include "Container.h"

#include <zlib.h>

#include <limits>

namespace sim {

namespace {

// The eight magic bytes every container starts with.
constexpr std::string_view kMagic = "RVFCONT1";
// Fixed part of each entry: 8 name bytes, then kind, address, four option bytes, data size and
// CRC-32 of 4 bytes each, 28 bytes in all.
constexpr std::size_t kEntryHeaderSize = 8 + 4 + 4 + 4 + 4 + 4;

// A forward-only cursor over the input; each read either takes all the bytes asked for and
// advances, or takes none and reports false.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool take(std::size_t n, std::string_view &out)
    {
        // pos_ never passes the end, so this subtraction cannot wrap, and comparing n with what is
        // left avoids computing pos_ + n for a huge n.
        if (bytes_.size() - pos_ < n)
            return false;
        out = bytes_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    bool u32(std::uint32_t &value)
    {
        std::string_view raw;
        if (!take(4, raw))
            return false;
        value = 0;
        // Least significant byte first: bytes 01 02 00 00 give 0x0201, which is 513.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<std::uint8_t>(raw[static_cast<std::size_t>(i)]);
        return true;
    }
    std::size_t remaining() const { return bytes_.size() - pos_; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

} // namespace

std::uint32_t crc32Of(std::string_view bytes)
{
    // crc32 with a null buffer returns zlib's starting value, which the loop then extends piece by
    // piece.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a uInt length; feed large inputs in pieces.
    const auto *data = reinterpret_cast<const Bytef *>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const uInt piece = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, data, piece);
        data += piece;
        left -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

std::optional<std::vector<ContainerEntry>> parseContainer(std::string_view bytes, std::string &error)
{
    Reader in(bytes);
    std::string_view magic;
    std::uint32_t count = 0;
    if (!in.take(kMagic.size(), magic) || magic != kMagic) {
        error = "not a container (no RVFCONT1)";
        return std::nullopt;
    }
    // Each entry needs at least 28 bytes, so a count above remaining / 28 cannot be real; with 60
    // bytes left at most 2 entries pass, and the vector below is never sized from a count the
    // bytes cannot hold.
    if (!in.u32(count) || count > in.remaining() / kEntryHeaderSize) {
        error = "the entry count does not fit the container";
        return std::nullopt;
    }
    std::vector<ContainerEntry> entries(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ContainerEntry &entry = entries[i];
        std::string_view name, options, data;
        std::uint32_t size = 0, crc = 0;
        if (!in.take(8, name) || !in.u32(entry.kind) || !in.u32(entry.address) || !in.take(4, options) ||
            !in.u32(size) || !in.u32(crc) || !in.take(size, data)) {
            error = "entry " + std::to_string(i + 1) + " is cut off";
            return std::nullopt;
        }
        // The name ends at its first NUL; with none, all 8 bytes are kept.
        entry.name.assign(name.substr(0, name.find('\0')));
        for (std::size_t k = 0; k < 4; ++k)
            entry.options[k] = static_cast<std::uint8_t>(options[k]);
        // The CRC covers only the data bytes, not the entry header.
        if (crc32Of(data) != crc) {
            error = "entry " + std::to_string(i + 1) + " has a wrong CRC-32";
            return std::nullopt;
        }
        entry.data.assign(data);
    }
    // Trailing bytes after the counted entries make the whole container invalid.
    if (in.remaining() != 0) {
        error = std::to_string(in.remaining()) + " bytes after the last entry";
        return std::nullopt;
    }
    return entries;
}

} // namespace sim
