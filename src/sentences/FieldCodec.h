#pragma once
// How the receiver writes one element's value, and how it is read back: the
// one place that knows the text of every conversion (docs/sentences.md has
// the table) and the bytes of every binary conversion.

#include "FieldValue.h"
#include "SentenceLayout.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace rvf {

// The shapes an ASCII element can take, chosen by its conversion code (an
// AsciiConversion id, or the data item's ParamType id when none was chosen).
enum class AsciiForm {
    Integer, OnOff, YesNo, PortLetter, Text, Ia5Text, Real, Latitude, Longitude,
    LatHemisphere, LonHemisphere, Character, Alphanumeric, Printable, Time, Pair, Bitset,
};
AsciiForm asciiForm(std::uint32_t code);

// Whether the data items of a ParamType hold text (else numbers).
bool holdsText(std::uint32_t paramType);
// Whether they hold one character (letters, characters, hemispheres).
bool holdsCharacter(std::uint32_t paramType);

// Appends the element's text for `value`; reserved characters of a text go
// as "^" and two hexadecimal digits. A constant sends its stored value.
void renderAsciiField(const SentenceElement &element, const FieldValue &value, std::string &out);
// Reads one field's text (already cut at its commas) into `value`; false and
// the reason when it does not read. An empty field reads as an empty value.
bool readAsciiField(const SentenceElement &element, std::string_view text, FieldValue &value, std::string &reason);

// The binary element: its bytes, little-endian; a text ends with a NUL.
void packBinaryField(const SentenceElement &element, const FieldValue &value, std::string &out);
// The bytes a binary element takes; 0 for a text, which runs to its NUL.
std::size_t binaryFieldSize(const SentenceElement &element);
// Reads the element at `pos`, advancing it; `sent` gets the value as text.
bool unpackBinaryField(const SentenceElement &element, std::string_view bytes, std::size_t &pos, FieldValue &value,
                       std::string &sent, std::string &reason);

// The shortest text that reads back as the same double, without exponent
// where one is not needed; locale-free.
void appendNumber(std::string &out, double value);

} // namespace rvf
