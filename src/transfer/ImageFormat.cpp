/*
 * Builds and reads the parts of the receiver image. encode and decode move a pack header as five
 * little-endian 32-bit words. putBigEndian and putString write descriptor fields into a caller's
 * fixed buffer; each first checks that the whole value fits, then returns the bytes written or -1.
 * packFiles deflates the three definition files as one stream, pads it so the whole image is
 * 4-byte aligned, and fills in the header. unpackFiles later checks the inflated bytes against
 * that header before splitting them back into the three files.
 */
#include "ImageFormat.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace rvf {

namespace {

// Appends 4 bytes, least significant first: 1 becomes 01 00 00 00.
void putLittle32(std::string &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Reads the bytes from at+3 down to at, so the byte at `at` ends up lowest. The caller must supply
// four bytes from `at`.
std::uint32_t getLittle32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Writes the low `size` bytes of value, most significant first; size 2 with 0x1234 gives 12 34.
void writeBigEndian(std::uint8_t *out, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
}

} // namespace

std::string ImagePackHeader::encode() const
{
    std::string out;
    // The wire order is unpacked, packed, message, data, titles: 20 bytes in all.
    for (std::uint32_t value : {unpackedSize, packedSize, messageFileSize, dataFileSize, titlesFileSize})
        putLittle32(out, value);
    return out;
}

std::optional<ImagePackHeader> ImagePackHeader::decode(std::string_view bytes)
{
    // Bytes after the first 20 are ignored, so a caller may pass everything that follows the
    // descriptor.
    if (bytes.size() < kPackHeaderSize)
        return std::nullopt;
    return ImagePackHeader{getLittle32(bytes, 0), getLittle32(bytes, 4), getLittle32(bytes, 8), getLittle32(bytes, 12),
                           getLittle32(bytes, 16)};
}

int putBigEndian(std::uint8_t *buffer, std::size_t offset, std::size_t capacity, const void *source,
                 int elementSize, int count)
{
    if (elementSize != 1 && elementSize != 2 && elementSize != 4 && elementSize != 8)
        return -1;
    if (count < 0)
        return -1;
    const std::size_t size = static_cast<std::size_t>(elementSize) * static_cast<std::size_t>(count);
    // The test is written as a subtraction so that offset + size cannot overflow. On refusal
    // nothing has been written.
    if (offset > capacity || size > capacity - offset)
        return -1;
    const auto *in = static_cast<const std::uint8_t *>(source);
    std::uint8_t *out = buffer + offset;
    // Each element is read from source in host byte order and then written most significant byte
    // first.
    for (int n = 0; n < count; ++n, in += elementSize) {
        switch (elementSize) {
        case 1:
            *out++ = *in;
            break;
        case 2: {
            std::uint16_t value;
            std::memcpy(&value, in, 2);
            writeBigEndian(out, value, 2);
            out += 2;
            break;
        }
        case 4: {
            std::uint32_t value;
            std::memcpy(&value, in, 4);
            writeBigEndian(out, value, 4);
            out += 4;
            break;
        }
        case 8: {
            // The receiver reads a double as the two 32-bit words in which it
            // lies in a little-endian machine's memory, low-order word first.
            std::uint64_t value;
            std::memcpy(&value, in, 8);
            // Example: 0x1122334455667788 is written as 55 66 77 88 11 22 33 44.
            writeBigEndian(out, value & 0xFFFFFFFFu, 4);
            writeBigEndian(out + 4, value >> 32, 4);
            out += 8;
            break;
        }
        }
    }
    return static_cast<int>(size);
}

int putString(std::string_view text, std::uint8_t *buffer, std::size_t offset, std::size_t capacity)
{
    // Keeps size + 1 representable as the int that is returned.
    if (text.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return -1;
    // The NUL needs room too. "AB" at offset 10 of a 12-byte buffer needs 3 bytes, finds 2, and
    // gives -1.
    if (offset > capacity || text.size() + 1 > capacity - offset)
        return -1;
    std::memcpy(buffer + offset, text.data(), text.size());
    buffer[offset + text.size()] = 0;
    return static_cast<int>(text.size() + 1);
}

std::optional<Packed> packFiles(const PackedFiles &files, std::size_t descriptorLength, std::string &error)
{
    const std::string input = files.messageFile + files.dataFile + files.titlesFile;
    // Half the u32 range keeps both the input and deflateBound's slightly larger output within the
    // header's 32-bit fields and zlib's uInt counts.
    if (input.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
        error = "the definition files are too large for an image";
        return std::nullopt;
    }
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "zlib could not start compressing";
        return std::nullopt;
    }
    // An output buffer of deflateBound's size lets the stream always finish
    // in one pass, so an image never goes out without its pack header.
    Packed packed;
    packed.bytes.resize(deflateBound(&stream, static_cast<uLong>(input.size())));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.bytes.data());
    stream.avail_out = static_cast<uInt>(packed.bytes.size());
    const int first = deflate(&stream, Z_NO_FLUSH);
    // The finishing call runs only when the first call succeeded. Otherwise it takes the first
    // call's code, and the error text reports that code.
    const int last = first == Z_OK ? deflate(&stream, Z_FINISH) : first;
    const uLong total = stream.total_out;
    deflateEnd(&stream);
    if (first != Z_OK || last != Z_STREAM_END) {
        error = "zlib could not compress the definition files (error " + std::to_string(last) + ")";
        return std::nullopt;
    }
    packed.bytes.resize(total);
    // Example: a 1030-byte descriptor and 501 packed bytes give 1551, which is 3 past a multiple
    // of 4, so one zero is added. The zeros follow the end of the stream, where inflating stops.
    const std::size_t unaligned = (descriptorLength + kPackHeaderSize + packed.bytes.size()) % 4;
    if (unaligned != 0)
        packed.bytes.append(4 - unaligned, '\0');
    // packedSize includes the padding. The three file sizes let unpackFiles cut the inflated bytes
    // apart again.
    packed.header = {static_cast<std::uint32_t>(input.size()), static_cast<std::uint32_t>(packed.bytes.size()),
                     static_cast<std::uint32_t>(files.messageFile.size()),
                     static_cast<std::uint32_t>(files.dataFile.size()),
                     static_cast<std::uint32_t>(files.titlesFile.size())};
    return packed;
}

std::optional<PackedFiles> unpackFiles(const ImagePackHeader &header, std::string_view packed, std::string &error)
{
    // Summed in 64 bits so that three large u32 sizes cannot wrap around and falsely match
    // unpackedSize.
    const std::uint64_t parts =
        std::uint64_t{header.messageFileSize} + header.dataFileSize + header.titlesFileSize;
    if (parts != header.unpackedSize) {
        error = "the file sizes in the pack header do not add up to the unpacked size";
        return std::nullopt;
    }
    if (header.packedSize > packed.size()) {
        error = "the packed data is shorter than the pack header says";
        return std::nullopt;
    }
    // Deflate expands at most about 1032:1; a header promising more than the
    // packed bytes can hold is refused before anything is allocated for it.
    if (header.unpackedSize > std::uint64_t{header.packedSize} * 1032 + 1024) {
        error = "the unpacked size in the pack header is impossible for the packed data";
        return std::nullopt;
    }
    std::string output(header.unpackedSize, '\0');
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        error = "zlib could not start inflating";
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    // Only packedSize bytes are offered to inflate, so anything past them in `packed` is ignored.
    stream.avail_in = header.packedSize;
    // One spare byte shows a stream that would give more than it should.
    std::string spare(1, '\0');
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    // The output buffer is exactly unpackedSize long. A stream that ends early leaves total_out
    // short, and the size check below catches that.
    int result = inflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END && stream.avail_out == 0) {
        // The output is full but the stream has not ended: let it finish
        // (its trailer may still be unread), but not produce a byte more.
        stream.next_out = reinterpret_cast<Bytef *>(spare.data());
        stream.avail_out = 1;
        result = inflate(&stream, Z_FINISH);
        if (stream.avail_out == 0)
            result = Z_DATA_ERROR; // more data than the header says
    }
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    // Both conditions must hold. A stream that ends with too few bytes is refused, and so is one
    // that gives enough bytes without ending.
    if (result != Z_STREAM_END || produced != header.unpackedSize) {
        error = "the packed data is damaged (it does not inflate to the unpacked size)";
        return std::nullopt;
    }
    PackedFiles files;
    std::string_view all(output);
    files.messageFile.assign(all.substr(0, header.messageFileSize));
    files.dataFile.assign(all.substr(header.messageFileSize, header.dataFileSize));
    // The files are cut in header order: message, then data, then titles. The sum check makes the
    // last piece exactly titlesFileSize long.
    files.titlesFile.assign(all.substr(std::size_t{header.messageFileSize} + header.dataFileSize));
    return files;
}

} // namespace rvf
