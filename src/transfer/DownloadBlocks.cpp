/*
 * Drives a download through the ImageClient. requestFirst comes first: it sends the image query
 * and waits for block 0. receiveRest then queries block expectedBlock until the client is
 * complete, stopped or oversized, or until a block is missed twice. Progress comes from the
 * client's counters after each block.
 */
#include "DownloadBlocks.h"

namespace rvf {

DownloadBlocks::DownloadBlocks(ImageClient &client, Progress progress, Timeouts timeouts)
    : client_(client), progress_(std::move(progress)), timeouts_(timeouts)
{
}

int DownloadBlocks::blocksFor(std::uint32_t packedSize)
{
    if (packedSize <= 236)
        return 1;
    // E.g. 237 bytes: 1 + (1 + 255) / 256 = 2 blocks; 493 bytes: 1 + (257 + 255) / 256 = 3 blocks.
    return 1 + static_cast<int>((packedSize - 236 + 255) / 256);
}

void DownloadBlocks::report()
{
    if (progress_ && !client_.oversized && client_.expectedBlock > 0)
        progress_(blocksDone(), blocksInAll());
}

DownloadBlocks::First DownloadBlocks::requestFirst()
{
    const bool written = client_.writeMessage(ImageClient::ImageQuery);
    if (client_.stopRequested() || !written)
        return First::NotSent;
    if (!client_.waitResponse(ImageClient::ImageBlockReplyFirst, timeouts_.replyMs))
        return First::NoAnswer;
    report();
    return First::Answered;
}

DownloadBlocks::Outcome DownloadBlocks::receiveRest()
{
    while (!client_.complete && !client_.stopRequested() && !client_.oversized) {
        const int n = client_.expectedBlock;
        client_.writeMessage(ImageClient::ImageQuery + n);
        if (client_.stopRequested())
            break;
        if (client_.waitResponse(ImageClient::ImageBlockReplyFirst + n, timeouts_.replyMs)) {
            report();
            continue;
        }
        if (client_.stopRequested())
            break;
        // The query is written again only after a bad checksum; otherwise the longer retry wait
        // follows for the same block.
        if (!client_.lastChecksumValid)
            client_.writeMessage(ImageClient::ImageQuery + n);
        if (!client_.waitResponse(ImageClient::ImageBlockReplyFirst + n, timeouts_.retryMs))
            break;
        report();
    }
    if (client_.complete)
        return Outcome::Complete;
    // A stop counts as Stopped; any other end short of complete (a second miss, or an oversized
    // image) is Failed.
    return client_.stopRequested() ? Outcome::Stopped : Outcome::Failed;
}

} // namespace rvf
