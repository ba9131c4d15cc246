#pragma once
// The values of a sentence's elements.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rvf {

// A data item's value: a number (integers, reals, positions in degrees, a
// time as hhmmss.ss, switches as 1 or 0), a text (strings, characters,
// hemisphere and port letters, pairs), or nothing (an empty optional element).
struct FieldValue {
    enum class Kind : std::uint8_t { Empty, Number, Text };
    Kind kind = Kind::Empty;
    double number = 0.0;
    std::string text;

    static FieldValue ofNumber(double n) { return {Kind::Number, n, {}}; }
    static FieldValue ofText(std::string t) { return {Kind::Text, 0.0, std::move(t)}; }
    bool isEmpty() const { return kind == Kind::Empty; }
    void clear() { kind = Kind::Empty; number = 0.0; text.clear(); }
    friend bool operator==(const FieldValue &, const FieldValue &) = default;
};

struct ElementValue {
    FieldValue value;
    std::string sent; // the element as the sentence carried it (filled when read)
};

// The values of one entry of a layout: a plain element or a counter
// (`element`), or a group (`repeats`, one row of member values each). When
// rendering, a counter sends the number of its group's repetitions.
struct EntryValues {
    ElementValue element;
    std::vector<std::vector<ElementValue>> repeats;
};

using MessageValues = std::vector<EntryValues>;

} // namespace rvf
