#pragma once
// The download's client of the receiver-link library: the image queries and
// the fixed-length block replies, checked, stored in order and reassembled
// into the packed part of the receiver image.

#include "ImageFormat.h"
#include "ReceiverClient.h"

#include <optional>
#include <string>

namespace rvf {

class ImageClient : public ReceiverClient {
public:
    enum Message : int {
        FeatureQuery = 18000,
        FeatureReply = 18001,
        ImageQuery = 18002,
        ImageBlockQueryFirst = 18003, // block n = number - 18002, 1 to 999
        ImageBlockQueryLast = 19001,
        ImageBlockReplyFirst = 19002, // block n = number - 19002, 0 to 999
        ImageBlockReplyLast = 20001,
    };
    static constexpr int kBlockReplyLength = 278;
    // What 1000 blocks can carry: 236 bytes in block 0, 256 in each other.
    static constexpr std::uint32_t kMaxPackedSize = 236 + 999 * 256;

    int messageDescriptor(int number) override;
    int printMessage(int number, std::string &out, bool withChecksum) override;
    int scanMessage(const char *data, int length) override;
    int fixedLength(const char *data, int available) override;

    // Back to the state of a download that has not started.
    void resetReassembly();

    // The feature query: whether the receiver stores an image, as its reply
    // says; nullopt when no valid reply came.
    std::optional<bool> askImageStored();

    // Reassembly state.
    ImagePackHeader packHeader;
    std::string packedData; // packed bytes stored so far
    int expectedBlock = 0;
    std::size_t receivedBytes = 0;
    bool complete = false;
    // Block 0 announced a packed size no download can carry; nothing was stored.
    bool oversized = false;

private:
    std::optional<bool> imageStored_; // from the last feature reply
};

} // namespace rvf
