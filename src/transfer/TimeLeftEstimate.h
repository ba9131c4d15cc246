#pragma once
// The time a transfer still needs, from the rate at which its blocks have
// come so far. Nothing is said until a few blocks have been timed, so that
// the connection and the first block do not make a wild guess.

#include <QString>
#include <optional>

namespace rvf {

class TimeLeftEstimate {
public:
    // Blocks timed before there is an estimate.
    static constexpr int kBlocksBeforeEstimate = 4;

    // Forgets the transfer before.
    void reset();
    // `done` of `total` blocks at `atMs` (any steady clock in milliseconds).
    // The first report only starts the clock.
    void record(int done, int total, qint64 atMs);
    // Seconds to go, or nothing yet.
    std::optional<int> secondsLeft() const;
    // "about 40 s left", "about 2 min left"; empty while there is no estimate
    // or nothing is left.
    QString text() const;
    // The words for `seconds`, rounded as people say it: to 5 seconds under a
    // minute, to minutes under an hour, to hours beyond.
    static QString describe(int seconds);

private:
    int firstDone_ = -1;
    qint64 firstAt_ = 0;
    int done_ = 0;
    int total_ = 0;
    qint64 at_ = 0;
};

} // namespace rvf
