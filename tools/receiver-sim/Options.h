#pragma once
// The command line of rvf-receiver-sim.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// The transfers' rates, and the faster ones a receiver's output may run at
// (a monitor listening to a flood).
inline constexpr std::array<int, 11> kRates = {1200,  2400,   4800,   9600,   19200, 38400,
                                               57600, 115200, 230400, 460800, 921600};
bool isRate(long long rate);

struct Options {
    bool pty = false;
    std::optional<int> tcpPort; // --tcp: serve on this TCP port (0: a free one) instead of a terminal
    std::string listen = "127.0.0.1";
    bool listenGiven = false;
    int baud = 115200;
    std::string image;
    std::string store;
    std::string log;
    std::string link; // a symbolic link to the terminal, made at start, removed at the end
    bool pace = false;
    bool noDetect = false;
    bool silent = false;
    std::optional<std::uint32_t> corruptBlock;
    std::optional<std::uint32_t> garbleBlock;
    std::optional<std::uint32_t> dropBlock;
    std::optional<int> uploadResult;
    std::uint64_t memory = 4u * 1024u * 1024u;
    double rate = 1.0; // rounds of the stored output messages a second; 0: none
    bool flood = false; // rounds back to back, as fast as the line carries them
    // Upload blocks counted from 0; -1 stands for the last block of the announced size.
    std::optional<long long> uploadDamageBlock;
    std::optional<long long> uploadDropBlock;
    std::optional<long long> uploadNakBlock;
};

enum class ParseOutcome { Run, Help, Error };

// On Error, `error` says what was wrong.
ParseOutcome parseOptions(const std::vector<std::string> &args, Options &options, std::string &error);
std::string usageText();

} // namespace sim
