#pragma once
// Reads a receiver image back: the descriptor, the pack header and the packed
// definition files. Every length and count is checked against the bytes that
// are there; a damaged image gives a reason, never a read past its end.

#include "ImageFormat.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rvf {

struct InspectedImage {
    std::vector<ImageMessage> messages;
    std::size_t descriptorLength = 0;
    ImagePackHeader packHeader;
    PackedFiles files;
};

std::optional<InspectedImage> inspectImage(std::string_view image, std::string &error);

} // namespace rvf
