#pragma once
// What the receiver answers to each sentence: connecting, the download of the
// stored image in blocks, the upload of a container, queries and set commands
// of the stored messages; and what it sends of its own, the stored output
// messages. No I/O here beyond writing an uploaded image to the store file;
// the line and the clock are the caller's.

#include "Options.h"
#include "StoredMessages.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr std::size_t kImageBlockSize = 256;
inline constexpr std::size_t kImageReplySize = 278;
inline constexpr std::uint64_t kUploadBlockSize = 128;

struct Reply {
    std::string bytes;            // exactly what goes on the wire
    std::string logText;          // the sentence without CR LF, or a block reply in hex
    std::optional<int> rateAfter; // switch to this rate once the reply has left
};

class Receiver {
public:
    explicit Receiver(Options options);

    int rate() const { return rate_; }
    void setRate(int rate) { rate_ = rate; }

    // Takes `image` (a whole .img) as the one downloads read back. An image
    // that does not inspect cleanly empties the store; the reason is in
    // `warning` and false returned.
    bool serveImage(std::string_view image, std::string &warning);
    bool hasImage() const { return !served_.empty(); }

    // One received line from "$" on, CR LF taken off, arrived at `at`.
    std::vector<Reply> handleLine(std::string_view line, const Moment &at = {});
    // Whether that line belonged to connecting, a download or an upload, or
    // ended an upload.
    enum class LineKind { Other, Transfer, TransferEnd };
    LineKind lastLineKind() const { return lineKind_; }

    // Whether the stored image has output messages, and one sentence of each.
    bool emitsOutput() const { return !options_.silent && stored_.emitsOutput(); }
    std::vector<Reply> outputRound(const Moment &at) const;

private:
    struct Upload {
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
        std::map<std::uint64_t, std::string> blocks; // the latest copy of each
    };

    std::optional<Reply> imageBlock(std::uint64_t n) const;
    void uploadStart(const std::vector<std::string_view> &fields, std::vector<Reply> &replies);
    void uploadBlock(const std::vector<std::string_view> &fields, std::vector<Reply> &replies);
    void uploadEnd(std::vector<Reply> &replies);
    void damagedLine(std::string_view line, std::vector<Reply> &replies) const;
    int finishUpload(const Upload &upload);
    bool blockMatches(const std::optional<long long> &option, std::uint64_t n) const;
    static Reply blockAnswer(std::uint64_t n, std::string_view verdict);

    Options options_;
    int rate_;
    std::string served_; // pack header and packed bytes of the stored image
    StoredMessages stored_;
    LineKind lineKind_ = LineKind::Other;
    std::optional<Upload> upload_;
    std::optional<int> lastUploadResult_;
};

} // namespace sim
