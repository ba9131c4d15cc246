#pragma once
// Values for showing and simulating sentences: a typical value for every
// data type (a position, a UTC time, counts, a group of two repetitions, a
// text), and values that change from second to second as a receiver's do.

#include "FieldValue.h"
#include "SentenceLayout.h"

#include <string>
#include <string_view>

namespace rvf {

// The typical value of a data item of this ParamType.
FieldValue sampleValue(std::uint32_t paramType);

// Typical values for every element; a counted group gets two repetitions
// (one when it may hold only one), a fixed group its number.
MessageValues sampleValues(const SentenceLayout &layout);

// Values at `second` seconds after the receiver started, at `timeOfDay`
// (hhmmss.ss, UTC): times are the time of day, positions drift, counts,
// reals and group sizes vary. The same arguments give the same values.
MessageValues liveValues(const SentenceLayout &layout, double second, double timeOfDay);

// The sample sentence as one line of text: the sentence without its line
// end, binary bytes as \xHH. An element without a data item shows
// "<ID: no data>" in its place, and the line then has no checksum.
std::string sampleLine(const SentenceLayout &layout);

// A sentence for people: printable characters as they are, anything else
// (and the backslash) as \xHH; the line end left out.
std::string readableSentence(std::string_view sentence);

} // namespace rvf
