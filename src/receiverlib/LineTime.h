#pragma once
// The time bytes take on a serial line: 8 data bits, no parity, 1 stop bit,
// so 10 bits a byte. The links count it into every wait for an answer, the
// simulated line paces both directions with these two functions, and the
// download benchmark computes its wire floor with them, so that the floor can
// never lie above what the line allows.

#include <chrono>
#include <cstdint>

namespace rvf {

inline constexpr std::int64_t kBitsPerByte = 10;

// How long `bytes` bytes take at `rate` baud, rounded up to the next
// nanosecond: a byte is never counted as arrived before its last bit has. A
// line without a rate (not set yet) takes no time.
constexpr std::chrono::nanoseconds lineTime(std::uint64_t bytes, int rate)
{
    if (rate <= 0)
        return std::chrono::nanoseconds(0);
    const auto bitNs = static_cast<std::uint64_t>(bytes) * kBitsPerByte * 1'000'000'000u;
    const auto r = static_cast<std::uint64_t>(rate);
    return std::chrono::nanoseconds(static_cast<std::int64_t>((bitNs + r - 1) / r));
}

// How many bytes have wholly crossed the line `elapsed` after the first bit
// of the first one; the exact inverse of lineTime (byte n is there as soon as
// elapsed >= lineTime(n, rate)).
constexpr std::uint64_t bytesOnLine(std::chrono::nanoseconds elapsed, int rate)
{
    if (elapsed.count() <= 0)
        return 0;
    return static_cast<std::uint64_t>(elapsed.count()) * static_cast<std::uint64_t>(rate) /
           (kBitsPerByte * 1'000'000'000u);
}

// The longest text sentence a receiver answers with whose length the
// protocol does not fix (an identification, a feature reply): the 82
// characters of the sentence line the receiver keeps to.
inline constexpr std::uint64_t kLongestTextReply = 82;

} // namespace rvf
