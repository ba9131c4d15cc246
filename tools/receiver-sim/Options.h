#pragma once
// The command line of rvf-receiver-sim.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

inline constexpr std::array<int, 8> kRates = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
bool isRate(long long rate);

struct Options {
    bool pty = false;
    int baud = 115200;
    std::string image;
    std::string store;
    std::string log;
    bool pace = false;
    bool noDetect = false;
    bool silent = false;
    std::optional<std::uint32_t> corruptBlock;
    std::optional<std::uint32_t> garbleBlock;
    std::optional<std::uint32_t> dropBlock;
    std::optional<int> uploadResult;
    std::uint64_t memory = 4u * 1024u * 1024u;
    double rate = 1.0; // rounds of the stored output messages a second; 0: none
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
