/*
 * record keeps a transfer's first report and its latest one. secondsLeft divides the time between
 * them by the blocks done between them and scales that to the blocks left.
 */
#include "TimeLeftEstimate.h"

#include <cmath>

namespace rvf {

void TimeLeftEstimate::reset() { *this = TimeLeftEstimate(); }

void TimeLeftEstimate::record(int done, int total, qint64 atMs)
{
    // A new transfer, or one whose count went back, starts over.
    if (firstDone_ < 0 || done < firstDone_ || total != total_) {
        firstDone_ = done;
        firstAt_ = atMs;
    }
    done_ = done;
    total_ = total;
    at_ = atMs;
}

std::optional<int> TimeLeftEstimate::secondsLeft() const
{
    const int timed = done_ - firstDone_;
    if (firstDone_ < 0 || timed < kBlocksBeforeEstimate || at_ <= firstAt_)
        return std::nullopt;
    const double msPerBlock = static_cast<double>(at_ - firstAt_) / timed;
    // Example: first 2 blocks at 1000 ms, now 6 of 20 at 5000 ms. That is 1000 ms a block with 14
    // blocks left, so 14 s, which describe gives as "about 15 s left".
    return static_cast<int>(std::ceil(msPerBlock * std::max(0, total_ - done_) / 1000.0));
}

QString TimeLeftEstimate::text() const
{
    const std::optional<int> seconds = secondsLeft();
    return seconds && *seconds > 0 ? describe(*seconds) : QString();
}

QString TimeLeftEstimate::describe(int seconds)
{
    // (seconds + 2) / 5 * 5 turns 3 into 5 and 57 into 55. Minutes start at 58 s and hours at 3570
    // s, each rounded to the nearest.
    if (seconds < 58)
        return QStringLiteral("about %1 s left").arg(std::max(5, (seconds + 2) / 5 * 5));
    if (seconds < 3570)
        return QStringLiteral("about %1 min left").arg(std::max(1, (seconds + 30) / 60));
    return QStringLiteral("about %1 h left").arg((seconds + 1800) / 3600);
}

} // namespace rvf
