/*
 * Extends the base messenger with the sentences of the image download. It formats the feature,
 * image and block queries, and tells the reader that a block reply is 278 bytes long once the
 * reply's 15-byte head has been seen. It also scans the replies. A block reply's payload is
 * appended to packedData in block order, starting over at block 0, until receivedBytes reaches the
 * pack header's packed size. A feature reply sets the flag that askImageStored returns. Every
 * other message number falls through to the base class.
 */
#include "ImageClient.h"

#include "Checksum.h"

#include <cstdio>
#include <cstring>

namespace rvf {

namespace {
// scanMessage tests this prefix before kFeaturePrefix, because every image reply also begins with
// the feature prefix.
constexpr std::string_view kImagePrefix = "$RIVAZ,RVF,IMG"; // compared over these 14 bytes
constexpr std::string_view kFeaturePrefix = "$RIVAZ,RVF";

bool startsWith(const char *data, int length, std::string_view prefix)
{
    return length >= static_cast<int>(prefix.size()) && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}
} // namespace

int ImageClient::messageDescriptor(int number)
{
    // printMessage tests for this -2, which every query number here gets, before it appends a
    // checksum.
    if (number >= FeatureQuery && number <= ImageBlockQueryLast)
        return -2;
    if (number >= ImageBlockReplyFirst && number <= ImageBlockReplyLast)
        return kBlockReplyLength;
    return ReceiverMessenger::messageDescriptor(number);
}

int ImageClient::printMessage(int number, std::string &out, bool withChecksum)
{
    char text[64];
    // Block query n goes out as its number minus ImageQuery, so number 18003 is sent as
    // "$PKELQ,RVF,IMG,1".
    if (number >= ImageBlockQueryFirst && number <= ImageBlockQueryLast)
        std::snprintf(text, sizeof text, "%s,%d", "$PKELQ,RVF,IMG", number - ImageQuery);
    else if (number == FeatureQuery)
        std::snprintf(text, sizeof text, "$PKELQ,RVF");
    else if (number == ImageQuery)
        std::snprintf(text, sizeof text, "$PKELQ,RVF,IMG");
    else
        return ReceiverMessenger::printMessage(number, out, withChecksum);
    out = text;
    if (messageDescriptor(number) == -2 && withChecksum) {
        char sum[8];
        // The XOR checksum covers everything after the leading '$'. It is written as '*' and two
        // hex digits, before the line end.
        std::snprintf(sum, sizeof sum, "*%02X", xorChecksum(out.data() + 1, static_cast<int>(out.size()) - 1));
        out += sum;
    }
    out += "\r\n";
    return static_cast<int>(out.size());
}

int ImageClient::fixedLength(const char *data, int available)
{
    // A block reply is recognised by its head; until the head is complete
    // the reader cannot tell.
    const std::string_view head = "$RIVAZ,RVF,IMG,";
    const std::size_t seen = std::min<std::size_t>(static_cast<std::size_t>(available), head.size());
    // Only the bytes already there are compared. With 6 bytes, "$RIVAZ" matches, seen is 6 < 15,
    // and -1 asks for more. A mismatch at any byte hands the data to the base class.
    if (std::memcmp(data, head.data(), seen) != 0)
        return ReceiverMessenger::fixedLength(data, available);
    return seen < head.size() ? -1 : kBlockReplyLength;
}

void ImageClient::resetReassembly()
{
    packHeader = {};
    packedData.clear();
    // Releases the buffer of a previous download, not just its contents.
    packedData.shrink_to_fit();
    expectedBlock = 0;
    receivedBytes = 0;
    complete = false;
    oversized = false;
}

std::optional<bool> ImageClient::askImageStored()
{
    imageStored_.reset();
    // Nothing is parsed here. The result is whatever scanMessage last stored from a feature reply.
    // A failed write or no reply within the wait gives nullopt.
    if (!writeMessage(FeatureQuery) || !waitResponse(FeatureReply, 500))
        return std::nullopt;
    return imageStored_;
}

int ImageClient::scanMessage(const char *data, int length)
{
    if (startsWith(data, length, kImagePrefix)) {
        if (length < kBlockReplyLength)
            return ReceiverMessenger::scanMessage(data, length);
        // Layout as read here: the 15-byte head, then the block number as 4 big-endian bytes at
        // 15–18, then 256 payload bytes at 19–274, then the XOR checksum of bytes 15–274 at 275.
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(data);
        const std::uint32_t n = (std::uint32_t{bytes[15]} << 24) | (std::uint32_t{bytes[16]} << 16) |
                                (std::uint32_t{bytes[17]} << 8) | bytes[18];
        if (!complete) {
            // The checksum result is only recorded, for any block scanned before completion,
            // stored or not.
            lastChecksumValid = xorChecksum(data + 15, 260) == bytes[275];
            if (n == static_cast<std::uint32_t>(expectedBlock)) {
                if (n == 0) {
                    // Block 0's payload opens with the 20-byte pack header. The other 236 bytes,
                    // at 39–274, are the first packed bytes.
                    const auto header = ImagePackHeader::decode(std::string_view(data + 19, kPackHeaderSize));
                    // The reset clears oversized and expectedBlock too, so a later block 0 is
                    // judged afresh.
                    resetReassembly();
                    // The size comes from the wire: more than 1000 blocks can
                    // carry is refused, not allocated.
                    if (header->packedSize > kMaxPackedSize) {
                        oversized = true;
                    } else {
                        packHeader = *header;
                        packedData.reserve(packHeader.packedSize + 256);
                        packedData.assign(data + 39, 236);
                        receivedBytes = 236;
                        expectedBlock = 1;
                    }
                } else {
                    packedData.append(data + 19, 256);
                    receivedBytes += 256;
                    ++expectedBlock;
                }
                // Example: with packedSize 500, the kept byte count goes 236, then 492, then 748,
                // so block 2 completes it. The surplus stays in packedData, which is why 256 more
                // than packedSize is reserved.
                if (!oversized && receivedBytes >= packHeader.packedSize)
                    complete = true;
            }
        }
        // Numbers above 999 have no message number and come back as LinkUnknown.
        const int number = n <= 999 ? ImageBlockReplyFirst + static_cast<int>(n) : LinkUnknown;
        lastMessageNumber = number;
        return number;
    }
    if (startsWith(data, length, kFeaturePrefix)) {
        lastChecksumValid = hasValidChecksum(data, length);
        lastMessageNumber = FeatureReply;
        // "$RIVAZ,RVF,<model>,<0 or 1>*hh": the last field says whether an
        // image is stored.
        imageStored_.reset();
        if (lastChecksumValid) {
            const std::string_view text(data, static_cast<std::size_t>(length));
            // With no '*', rfind gives npos and the whole text is kept. "$RIVAZ,RVF,M,1*hh" leaves
            // the flag "1". Any other last field leaves imageStored_ empty.
            const std::string_view body = text.substr(0, text.rfind('*'));
            const std::string_view flag = body.substr(body.rfind(',') + 1);
            if (flag == "0" || flag == "1")
                imageStored_ = flag == "1";
        }
        return FeatureReply;
    }
    return ReceiverMessenger::scanMessage(data, length);
}

} // namespace rvf
