#pragma once
// How the receiver sees a user message: what the image's descriptor tells it
// for every parameter (width, decimals or radix, sign, group, conversion,
// optional, multiplier). The image builder encodes this; the sentences are
// rendered and read by it, so that a sentence and the uploaded image agree.

#include "MessageDef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rvf {

inline constexpr std::uint32_t kBinaryMessageKind = 0x400;

// One parameter of a message as the receiver gets it.
struct ImageParameter {
    std::string identifier;
    std::uint32_t hasDigitsBefore = 0;
    std::uint32_t mandatorySign = 0;
    std::uint32_t width = 0;
    std::uint32_t radixOrDecimals = 0;
    std::uint32_t groupReference = 0;
    std::uint32_t groupLength = 0;
    std::uint32_t groupRepeat = 0;
    std::uint32_t conversion = 0;
    std::uint8_t optional = 0;
    std::uint8_t reservedFlag = 0;
    double multiplier = 1.0;
    friend bool operator==(const ImageParameter &, const ImageParameter &) = default;
};

struct ImageMessage {
    std::uint32_t kind = 0; // 0 or kBinaryMessageKind
    std::string sentenceHead;
    std::string shortTitle;
    std::vector<ImageParameter> parameters;
    friend bool operator==(const ImageMessage &, const ImageMessage &) = default;
};

// The descriptor record of each message (null entries skipped); counter
// items are not parameters of it.
std::vector<ImageMessage> describeMessages(const std::vector<const MessageDef *> &messages);
ImageMessage describeMessage(const MessageDef &message);

// The record of item `index` alone, as if it were a parameter (a counter's
// options are not in the descriptor; its sentence element takes them from
// here). `pendingRepeat` carries a counter's maxIndex to the next group start.
ImageParameter describeParameter(const MessageDef &message, int index, std::uint32_t &pendingRepeat);

// The part of a title after its last comma, the whole title without one.
std::string_view shortTitleOf(std::string_view title);

} // namespace rvf
