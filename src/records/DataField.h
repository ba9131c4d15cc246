#pragma once
// One data item of the receiver's catalogue (the receiver data file).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rvf {

// A text that may be absent. An empty value read from a file is an empty
// text; the setters of the records store "none" for an empty value instead.
using OwnedText = std::optional<std::string>;

struct DataField {
    std::uint32_t type = 0; // ParamType id; 0 (T_NAT) when none or unknown
    std::uint8_t isCounter = 0;
    std::string name;       // at most kItemTextMax characters
    std::string identifier; // at most kItemTextMax characters; the key
    OwnedText description;
    OwnedText format;
    OwnedText range;
    OwnedText defaultValue;
    OwnedText group;
    std::int32_t maxIndex = 0; // 2 or more: an indexed element

    DataField() = default;
    explicit DataField(std::string_view id) : identifier(id) {}

    void clear() { *this = DataField(); }
    bool isIndexed() const { return maxIndex >= 2; }

    friend bool operator==(const DataField &, const DataField &) = default;
};

} // namespace rvf
