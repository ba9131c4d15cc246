#pragma once
// The upload container: "RVFCONT1", an entry count, then the entries
// (name, kind, load address, four option bytes, data size, CRC-32, data),
// all integers least significant byte first.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr std::uint32_t kUserImageKind = 7;

struct ContainerEntry {
    std::string name;
    std::uint32_t kind = 0;
    std::uint32_t address = 0;
    std::array<std::uint8_t, 4> options{};
    std::string data;
};

// Every entry, or nullopt and the reason when the bytes are not a whole,
// undamaged container (short, wrong magic, bad entry CRC, bytes left over).
std::optional<std::vector<ContainerEntry>> parseContainer(std::string_view bytes, std::string &error);

std::uint32_t crc32Of(std::string_view bytes);

} // namespace sim
