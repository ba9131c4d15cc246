#pragma once
// A user message as the receiver sends it: the head "$" + title + ",", then
// its elements in list order. Each element carries what the image's
// descriptor tells the receiver about it (conversion, width, decimals or
// radix, sign, optional, multiplier) and what only the message definition
// knows (leading zeros, constants, counters). A group is repeated: after a
// counter, as many times as the counter says; without one, a fixed number of
// times.

#include "DataDictionary.h"
#include "MessageDef.h"
#include "MessageDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rvf {

enum class ElementKind : std::uint8_t { Value, Counter, Constant };

struct SentenceElement {
    ElementKind kind = ElementKind::Value;
    std::string id;   // the data identifier, or the constant's name
    std::string name; // the data item's readable name; the id when it has none
    bool hasData = false; // linked to a data item of the dictionary
    std::uint32_t type = 0; // ParamType of the data item
    // As the descriptor says.
    std::uint32_t conversion = 0; // the effective conversion code
    std::uint32_t width = 0;
    std::uint32_t radixOrDecimals = 0;
    bool hasDigitsBefore = false;
    bool mandatorySign = false;
    bool optional = false;
    double multiplier = 1.0;
    // Only in the message definition.
    bool leadingZeros = false;
    std::string constant; // a constant's stored value
};

struct LayoutEntry {
    SentenceElement element;              // a plain element or a counter
    std::vector<SentenceElement> members; // not empty: the entry is a group
    // A group: with a counter, at most this many repetitions (0: no limit
    // but the sentence's length); without one, exactly this many (at least 1).
    std::uint32_t repeat = 0;
    int counter = -1; // a group: the entry of its counter, -1 for none
    int group = -1;   // a counter: the entry of the group it counts, -1 for none

    bool isGroup() const { return !members.empty(); }
};

struct SentenceLayout {
    std::string title; // the stored title ("RIVAZ,FIX", "FIX", "GPUSR,US1")
    std::string head;  // "$" + title + ","
    bool binary = false;
    bool input = false;
    std::vector<LayoutEntry> entries;

    // The element of a plain entry, or the first member of a group.
    const SentenceElement &firstElement(std::size_t entry) const;
    // Whether every element is linked to a data item.
    bool complete() const;
};

// Links every item of `message` to the data item named by it (none when
// the dictionary has no such item), as the project's checks do.
void linkItems(MessageDef &message, const DataDictionary &dictionary);

// The layout of a message from its definition (parameters linked to their
// data items by the project's checks).
SentenceLayout layoutOf(const MessageDef &message);
// The same with the options of each parameter taken from the descriptor
// record the receiver holds (as a stored image carries it). A record that
// does not match the message's parameters is not used.
SentenceLayout layoutOf(const MessageDef &message, const ImageMessage &described);

} // namespace rvf
