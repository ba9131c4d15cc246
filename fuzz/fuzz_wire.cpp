// The download side of the wire: bytes as they come off the line, cut into
// sentences by the receiver-link layer (scanReceived, the path every wait
// takes) and scanned by the download's image client. Once the client has the
// whole packed image, it is unpacked and checked as a download does before it
// writes anything.
//
// The first byte chooses how the rest is read:
//  - even: the rest is the line's bytes, handed over in pieces whose sizes
//    come from the input;
//  - odd: a script that builds a download. Its first part is three files,
//    packed as an image packs them and cut into block replies with correct
//    heads and checksums; the script's remaining bytes, four at a time, say
//    what the line makes of each block (sent as is, damaged at one byte, sent
//    twice, left out, noise in front) and how it is cut. With nothing
//    damaged, the download must complete and unpack to the three files.

#include "Checksum.h"
#include "FuzzInput.h"
#include "ImageClient.h"
#include "ImageFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace rvf;
using rvf::fuzz::Input;

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_wire: %s\n", what);
    std::abort();
}

std::string blockReply(std::uint32_t n, std::string_view payload)
{
    std::string reply = "$RIVAZ,RVF,IMG,";
    for (int shift = 24; shift >= 0; shift -= 8)
        reply += static_cast<char>((n >> shift) & 0xFF);
    reply.append(payload.substr(0, 256));
    reply.resize(275, '\0');
    reply += static_cast<char>(xorChecksum(reply.data() + 15, 260));
    reply += "\r\n";
    return reply;
}

// The client's last step of a download: the packed bytes must unpack.
std::optional<PackedFiles> finish(const ImageClient &client)
{
    if (!client.complete)
        return std::nullopt;
    if (client.packedData.size() < client.packHeader.packedSize)
        fail("complete, but fewer packed bytes than the header says");
    std::string error;
    return unpackFiles(client.packHeader, client.packedData, error);
}

void feedRaw(ImageClient &client, Input &in)
{
    while (!in.empty()) {
        const std::size_t piece = 1 + in.byte() % 64 * 5;
        const std::string_view bytes = in.take(piece);
        client.scanReceived(bytes.data(), static_cast<int>(bytes.size()));
    }
    finish(client);
}

void feedScript(ImageClient &client, Input &in)
{
    PackedFiles files;
    const std::size_t sizes[3] = {in.byte() * 8u, in.byte() * 8u, in.byte() % 64u};
    files.messageFile = in.take(sizes[0]);
    files.dataFile = in.take(sizes[1]);
    files.titlesFile = in.take(sizes[2]);
    std::string error;
    // Any descriptor length: it only decides the padding.
    const auto packed = packFiles(files, in.byte(), error);
    if (!packed)
        fail("packing failed");
    std::string stream = packed->header.encode() + packed->bytes;

    bool damaged = false;
    std::uint32_t n = 0;
    for (std::size_t offset = 0; offset < stream.size(); offset += 256, ++n) {
        std::string reply = blockReply(n, std::string_view(stream).substr(offset, 256));
        const std::uint8_t what = in.byte(), where = in.byte(), value = in.byte(), cut = in.byte();
        std::string line;
        switch (what % 8) {
        case 0: case 1: case 2: case 3:
            line = reply;
            break;
        case 4: // one byte damaged
            reply[15 + where % 263] ^= static_cast<char>(value | 1);
            line = reply;
            damaged = true;
            break;
        case 5: // the block twice
            line = reply + reply;
            break;
        case 6: // left out
            damaged = true;
            break;
        case 7: // noise (perhaps a sentence) in front
            line = std::string(in.take(value % 32)) + "\r\n" + reply;
            damaged = true;
            break;
        }
        // The line delivers what it has in two pieces.
        const std::size_t first = line.empty() ? 0 : cut % line.size();
        client.scanReceived(line.data(), static_cast<int>(first));
        client.scanReceived(line.data() + first, static_cast<int>(line.size() - first));
    }
    const auto unpacked = finish(client);
    if (!damaged) {
        if (!client.complete)
            fail("every block arrived, but the download is not complete");
        if (!unpacked || unpacked->messageFile != files.messageFile || unpacked->dataFile != files.dataFile ||
            unpacked->titlesFile != files.titlesFile)
            fail("the download does not unpack to the files sent");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    ImageClient client;
    if (in.byte() & 1)
        feedScript(client, in);
    else
        feedRaw(client, in);
    return 0;
}
