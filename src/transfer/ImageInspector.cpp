/*
 * Walks a receiver image from front to back with a bounds-checked cursor. It reads the message
 * count, then each message record with its parameters, which fixes where the descriptor ends. Then
 * come the 20-byte pack header and the packed bytes, whose length must equal the header's packed
 * size. Then the 4-byte length rule is checked, and finally unpackFiles restores the definition
 * files. A failing step sets error and returns nullopt, and every count is checked against the
 * bytes left before it sizes a vector.
 */
#include "ImageInspector.h"

#include <cstring>

namespace rvf {

namespace {

// Reads forward from the start of a view. Each integer read first checks that its bytes are there
// and fails without moving if they are not. Integers are most significant byte first, as
// putBigEndian writes them.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

    bool u32(std::uint32_t &value)
    {
        if (!has(4))
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte(pos_++);
        return true;
    }
    bool u16(std::uint16_t &value)
    {
        if (!has(2))
            return false;
        value = static_cast<std::uint16_t>((byte(pos_) << 8) | byte(pos_ + 1));
        pos_ += 2;
        return true;
    }
    bool u8(std::uint8_t &value)
    {
        if (!has(1))
            return false;
        value = static_cast<std::uint8_t>(byte(pos_++));
        return true;
    }
    // Reads the low word first, then the high word, the order in which putBigEndian writes an
    // 8-byte element. The bits are copied into the double unchanged.
    bool f64(double &value)
    {
        std::uint32_t low = 0, high = 0;
        if (!u32(low) || !u32(high))
            return false;
        const std::uint64_t bits = (std::uint64_t{high} << 32) | low;
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    // A string runs to the next NUL, which is consumed. A string with no NUL before the end fails.
    bool string(std::string &value)
    {
        const std::size_t end = bytes_.find('\0', pos_);
        if (end == std::string_view::npos)
            return false;
        value.assign(bytes_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return true;
    }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }

private:
    // pos_ never passes the view's size, so this subtraction cannot wrap.
    bool has(std::size_t n) const { return bytes_.size() - pos_ >= n; }
    unsigned byte(std::size_t at) const { return static_cast<std::uint8_t>(bytes_[at]); }
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The smallest record is 47 bytes: an empty identifier's NUL, eight u32 fields, two u8, the 8-byte
// multiplier and a reserved u32 (1 + 32 + 2 + 8 + 4).
bool readParameter(Cursor &in, ImageParameter &p)
{
    std::uint32_t reserved = 0;
    return in.string(p.identifier) && in.u32(p.hasDigitsBefore) && in.u32(p.mandatorySign) && in.u32(p.width) &&
           in.u32(p.radixOrDecimals) && in.u32(p.groupReference) && in.u32(p.groupLength) &&
           in.u32(p.groupRepeat) && in.u32(p.conversion) && in.u8(p.optional) && in.u8(p.reservedFlag) &&
           in.f64(p.multiplier) && in.u32(reserved);
}

bool readMessage(Cursor &in, ImageMessage &m)
{
    std::uint16_t r16 = 0;
    std::uint32_t r32 = 0, count = 0;
    std::uint8_t r8 = 0;
    // Reserved fields go into scratch variables and are dropped. The smallest record is 4 + 8 + 4
    // + 1 + 4 + 2 + 4 = 27 bytes: u32 kind, four u16, u32, u8, u32, two empty strings and the u32
    // count.
    if (!(in.u32(m.kind) && in.u16(r16) && in.u16(r16) && in.u16(r16) && in.u16(r16) && in.u32(r32) && in.u8(r8) &&
          in.u32(r32) && in.string(m.sentenceHead) && in.string(m.shortTitle) && in.u32(count)))
        return false;
    // A parameter record takes at least 47 bytes: a count beyond what is
    // left is damage (and must not size a vector).
    if (count > in.remaining() / 47)
        return false;
    m.parameters.resize(count);
    for (ImageParameter &p : m.parameters)
        if (!readParameter(in, p))
            return false;
    return true;
}

} // namespace

std::optional<InspectedImage> inspectImage(std::string_view image, std::string &error)
{
    InspectedImage inspected;
    // The descriptor is read from the first 65536 bytes at most, and one running past them fails
    // as cut off. The pack header and packed data are then taken from the full image.
    Cursor in(image.substr(0, std::min(image.size(), kDescriptorCapacity)));
    std::uint32_t count = 0;
    if (!in.u32(count)) {
        error = "the image is too short to hold a descriptor";
        return std::nullopt;
    }
    // A message record takes at least 27 bytes.
    if (count > in.remaining() / 27) {
        error = "the descriptor names more messages than the image can hold";
        return std::nullopt;
    }
    inspected.messages.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!readMessage(in, inspected.messages[i])) {
            error = "the descriptor is damaged or cut off in message " + std::to_string(i + 1);
            return std::nullopt;
        }
    }
    // The descriptor ends where the last message ends, and the pack header must follow at once.
    inspected.descriptorLength = in.position();
    const std::string_view rest = image.substr(inspected.descriptorLength);
    const auto header = ImagePackHeader::decode(rest);
    if (!header) {
        error = "the image has no pack header after its descriptor";
        return std::nullopt;
    }
    inspected.packHeader = *header;
    const std::string_view packed = rest.substr(kPackHeaderSize);
    // Equality is exact: packed bytes beyond packedSize, whose padding it already includes, count
    // as damage here.
    if (packed.size() != header->packedSize) {
        error = "the packed data is " + std::to_string(packed.size()) + " bytes long, the pack header says " +
                std::to_string(header->packedSize);
        return std::nullopt;
    }
    // Checked after the lengths, so a wrong packed length gets its own message first.
    if ((image.size() % 4) != 0) {
        error = "the image length is not a multiple of 4";
        return std::nullopt;
    }
    auto files = unpackFiles(*header, packed, error);
    if (!files)
        return std::nullopt;
    inspected.files = std::move(*files);
    return inspected;
}

} // namespace rvf
