#pragma once
// The block loop of a download: the image query, block 0, then one block
// after another until the packed image is complete, the user stops or a
// block does not come.

#include "ImageClient.h"

#include <cstdint>
#include <functional>

namespace rvf {

// How long a download waits for a block.
struct DownloadTimeouts {
    int replyMs = 2000;
    // The second wait for a block that did not come in time.
    int retryMs = 3000;
};

class DownloadBlocks {
public:
    enum class First { NotSent, NoAnswer, Answered };
    enum class Outcome { Complete, Stopped, Failed };
    // Told after every block stored: blocks done of blocks in all.
    using Progress = std::function<void(int done, int total)>;

    using Timeouts = DownloadTimeouts;

    explicit DownloadBlocks(ImageClient &client, Progress progress = {}, Timeouts timeouts = {});

    // Sends the image query and waits for block 0. NotSent when the query
    // could not be written or the user stopped.
    First requestFirst();
    // Queries the following blocks. A block that does not come in time is
    // waited for once more, its query sent again first when the last block
    // that came had a wrong checksum; a second miss ends the loop.
    Outcome receiveRest();

    int blocksDone() const { return client_.expectedBlock; }
    int blocksInAll() const { return blocksFor(client_.packHeader.packedSize); }
    // Blocks that carry `packedSize` bytes: 236 in block 0, 256 in each other.
    static int blocksFor(std::uint32_t packedSize);

private:
    void report();

    ImageClient &client_;
    Progress progress_;
    Timeouts timeouts_;
};

} // namespace rvf
