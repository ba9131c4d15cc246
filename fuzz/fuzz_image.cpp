// Any bytes as a receiver image for the inspector. When it accepts an image,
// the parts must add up: descriptor, pack header and packed bytes make the
// whole image, and unpacking the packed bytes again gives the same files,
// whose sizes are the header's.

#include "ImageInspector.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace rvf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view image(reinterpret_cast<const char *>(data), size);
    std::string error;
    const auto inspected = inspectImage(image, error);
    if (!inspected) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const ImagePackHeader &header = inspected->packHeader;
    if (inspected->descriptorLength + kPackHeaderSize + header.packedSize != size)
        std::abort();
    if (inspected->files.messageFile.size() != header.messageFileSize ||
        inspected->files.dataFile.size() != header.dataFileSize ||
        inspected->files.titlesFile.size() != header.titlesFileSize)
        std::abort();
    std::string again;
    const auto files = unpackFiles(header, image.substr(inspected->descriptorLength + kPackHeaderSize), again);
    if (!files || files->messageFile != inspected->files.messageFile || files->dataFile != inspected->files.dataFile ||
        files->titlesFile != inspected->files.titlesFile)
        std::abort();
    return 0;
}
