// Any bytes as a receiver image for the inspector. When it accepts an image,
// the parts must add up: descriptor, pack header and packed bytes make the
// whole image, and unpacking the packed bytes again gives the same files,
// whose sizes are the header's.
//
// Raw bytes rarely make it that far, so an input that starts with "BLD:" is
// taken as definition files instead: message file, data file and titles file
// separated by NUL bytes, then a damage list. A valid image is built from
// them as an upload builds it; the inspector must read it back exactly (the
// same messages as the builder describes, the same three files), and then
// again with a few bytes damaged (each damage is a big-endian u16 offset and a
// byte to XOR in), where the checks above hold.

#include "BlockReader.h"
#include "DataFileReader.h"
#include "ImageBuilder.h"
#include "ImageInspector.h"
#include "MessageFileReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace rvf;

namespace {

void checkInspected(std::string_view image)
{
    std::string error;
    const auto inspected = inspectImage(image, error);
    if (!inspected) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return;
    }
    const ImagePackHeader &header = inspected->packHeader;
    if (inspected->descriptorLength + kPackHeaderSize + header.packedSize != image.size())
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
}

// The next NUL-ended piece of `rest`, or all of it.
std::string_view takePiece(std::string_view &rest)
{
    const std::size_t nul = rest.find('\0');
    const std::string_view piece = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return piece;
}

void buildAndDamage(std::string_view rest)
{
    PackedFiles files;
    files.messageFile = takePiece(rest);
    files.dataFile = takePiece(rest);
    files.titlesFile = takePiece(rest);

    WarningLog log;
    const ReportContext context{&log, "f.mdf", "f.rdf"};
    BlockReader messageReader(files.messageFile);
    std::vector<MessageDef> messages = readMessages(messageReader, context);
    BlockReader dataReader(files.dataFile);
    DataDictionary dictionary;
    loadDataDictionary(dataReader, dictionary, context);
    std::vector<const MessageDef *> pointers;
    for (MessageDef &m : messages) {
        for (int i = 0; i < m.itemCount(); ++i)
            m.item(i).dataField = dictionary.find(m.item(i).name);
        pointers.push_back(&m);
    }

    const Descriptor descriptor = writeImageDescriptor(pointers);
    if (descriptor.overflow)
        return;
    std::string error;
    const auto packed = packFiles(files, descriptor.bytes.size(), error);
    if (!packed)
        std::abort(); // the files are far below any limit of zlib
    std::string image = descriptor.bytes + packed->header.encode() + packed->bytes;

    const auto inspected = inspectImage(image, error);
    if (!inspected || inspected->messages != describeMessages(pointers) ||
        inspected->descriptorLength != descriptor.bytes.size() || inspected->files.messageFile != files.messageFile ||
        inspected->files.dataFile != files.dataFile || inspected->files.titlesFile != files.titlesFile)
        std::abort();

    bool damaged = false;
    while (rest.size() >= 3 && !image.empty()) {
        const std::size_t offset = (static_cast<unsigned char>(rest[0]) << 8 | static_cast<unsigned char>(rest[1]));
        image[offset % image.size()] ^= rest[2];
        damaged = damaged || rest[2] != 0;
        rest.remove_prefix(3);
    }
    if (damaged)
        checkInspected(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    if (input.starts_with("BLD:"))
        buildAndDamage(input.substr(4));
    else
        checkInspected(input);
    return 0;
}
