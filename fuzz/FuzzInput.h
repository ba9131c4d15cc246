#pragma once
// A fuzzer's input taken a piece at a time by the harnesses that read it as
// a script; past its end every byte is 0.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rvf::fuzz {

class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::size_t left() const { return size_ - pos_; }
    std::uint8_t byte() { return empty() ? 0 : data_[pos_++]; }
    bool bit() { return byte() & 1; }
    // An unsigned number of up to `bits` bits; small ones come more often.
    std::uint64_t number(int bits)
    {
        static constexpr int widths[] = {0, 1, 1, 2, 3, 4, 6, 8};
        std::uint64_t n = 0;
        for (int i = 0, count = widths[byte() % 8]; i < count; ++i)
            n = n << 8 | byte();
        return bits >= 64 ? n : n & ((std::uint64_t{1} << bits) - 1);
    }
    std::string_view take(std::size_t n)
    {
        n = std::min(n, left());
        const std::string_view out(reinterpret_cast<const char *>(data_) + pos_, n);
        pos_ += n;
        return out;
    }
    std::string_view rest() { return take(left()); }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace rvf::fuzz
