/*
 * Answers each received sentence and builds the receiver's own output. handleLine checks a line's
 * checksum, splits its body into fields and dispatches on the leading fields: connect queries, the
 * rate change, image download blocks, the upload steps, and otherwise the stored messages.
 * Downloads read served_ in fixed blocks. An upload gathers hex blocks in upload_ by number, and
 * finishUpload joins, verifies and unpacks them, then stores and serves the user image. The fault
 * options act only inside these paths. lineKind_ is reset on every line so that the caller can
 * hold its own output while a transfer runs.
 */
#include "Receiver.h"

#include "Container.h"
#include "ImageInspector.h"
#include "SampleValues.h"
#include "SentenceChecksum.h"
#include "WireText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <unistd.h>

namespace sim {

namespace {

constexpr std::string_view kModel = "RVF-SIM";
constexpr std::string_view kFirmware = "1.03";
constexpr std::string_view kImageReplyHead = "$RIVAZ,RVF,IMG,";
constexpr std::uint64_t kMaxImageQuery = 999;
// Result codes are sent as the number in the UPE reply.
constexpr int kResultStored = 0;
// Also used for a gap, a size or CRC mismatch, a container that fails to parse, and an end with no
// earlier result.
constexpr int kResultCrc = 10;
constexpr int kResultUnknown = 15;

// Empty fields are kept, so "A,,B" gives three fields and a body with no comma gives one. The
// views point into the caller's storage, which must outlive them.
std::vector<std::string_view> splitFields(std::string_view body)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const auto comma = body.find(',');
        fields.push_back(body.substr(0, comma));
        if (comma == std::string_view::npos)
            return fields;
        body.remove_prefix(comma + 1);
    }
}

Reply textReply(std::string_view body)
{
    std::string bytes = makeSentence(body);
    // The log drops the last two bytes, the CR LF that ends the sentence. No rate change follows.
    std::string logText = bytes.substr(0, bytes.size() - 2);
    return Reply{std::move(bytes), std::move(logText), std::nullopt};
}

// A sentence of a user message; a binary one is logged with its other bytes as \xHH.
Reply messageReply(std::string sentence)
{
    std::string logText = rvf::readableSentence(sentence);
    return Reply{std::move(sentence), std::move(logText), std::nullopt};
}

bool writeAtomically(const std::string &path, std::string_view data, std::string &error)
{
    // A reader of the store never sees half an image: write beside it, then rename.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            error = "cannot write " + temporary;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        error = "cannot rename " + temporary + " to " + path + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace

// The rate starts at the --baud value and changes only through setRate, once a BAUD acknowledgment
// has left.
Receiver::Receiver(Options options) : options_(std::move(options)), rate_(options_.baud) {}

bool Receiver::serveImage(std::string_view image, std::string &warning)
{
    std::string error;
    const auto inspected = rvf::inspectImage(image, error);
    if (!inspected) {
        // Both are emptied, so hasImage is false and no stored output is sent.
        served_.clear();
        stored_ = StoredMessages();
        warning = error;
        return false;
    }
    // Downloads return only what follows the first descriptorLength bytes.
    served_.assign(image.substr(inspected->descriptorLength));
    std::vector<std::string> warnings;
    stored_ = StoredMessages::fromImage(*inspected, warnings);
    // Warnings are printed, but the image is still taken.
    for (const std::string &line : warnings)
        std::cerr << "rvf-receiver-sim: warning: " << line << "\n";
    return true;
}

std::vector<Reply> Receiver::outputRound(const Moment &at) const
{
    std::vector<Reply> replies;
    for (std::string &sentence : stored_.round(at))
        replies.push_back(messageReply(std::move(sentence)));
    return replies;
}

std::vector<Reply> Receiver::handleLine(std::string_view line, const Moment &at)
{
    std::vector<Reply> replies;
    lineKind_ = LineKind::Other;
    // A silent receiver answers nothing, and every line counts as Other.
    if (options_.silent)
        return replies;
    const auto body = verifiedBody(line);
    if (!body) {
        // Only a damaged upload block with a readable number is answered; that answer marks the
        // line as Transfer.
        damagedLine(line, replies);
        lineKind_ = replies.empty() ? LineKind::Other : LineKind::Transfer;
        return replies;
    }
    const std::vector<std::string_view> f = splitFields(*body);
    // Compares a prefix of the fields. The size checks in the branches make most commands exact,
    // so "PKELQ,PING,X" falls through to the stored messages.
    const auto is = [&f](std::initializer_list<std::string_view> head) {
        return f.size() >= head.size() && std::equal(head.begin(), head.end(), f.begin());
    };

    if (f.size() == 2 && is({"PKELQ", "PING"})) {
        replies.push_back(textReply("RIVAZ,PONG"));
    } else if (f.size() == 2 && is({"PKELQ", "ID"})) {
        if (!options_.noDetect)
            replies.push_back(textReply("RIVAZ,ID," + std::string(kModel) + "," + std::string(kFirmware)));
    } else if (f.size() == 3 && is({"PKELS", "BAUD"})) {
        const auto rate = parseDecimal(f[2], 10'000'000);
        // A number that is not a known rate gets no reply. rateAfter makes the caller switch only
        // after the acknowledgment has gone out.
        if (rate && isRate(static_cast<long long>(*rate))) {
            Reply ack = textReply("RIVAZ,ACK,BAUD," + std::to_string(*rate));
            ack.rateAfter = static_cast<int>(*rate);
            replies.push_back(std::move(ack));
        }
    } else if (f.size() == 2 && is({"PKELQ", "RVF"})) {
        replies.push_back(textReply("RIVAZ,RVF," + std::string(kModel) + (hasImage() ? ",1" : ",0")));
    } else if (f.size() == 3 && is({"PKELQ", "RVF", "IMG"})) {
        if (auto block = imageBlock(0))
            replies.push_back(std::move(*block));
    } else if (f.size() == 4 && is({"PKELQ", "RVF", "IMG"})) {
        const auto n = parseDecimal(f[3], kMaxImageQuery);
        // With a number, blocks 1 to 999 are served, so block 0 is reached only through the form
        // with no number.
        if (n && *n >= 1)
            if (auto block = imageBlock(*n))
                replies.push_back(std::move(*block));
    } else if (is({"PKELS", "UPL"})) {
        uploadStart(f, replies);
    } else if (is({"PKELS", "UPB"})) {
        uploadBlock(f, replies);
    } else if (f.size() == 2 && is({"PKELS", "UPE"})) {
        uploadEnd(replies);
        lineKind_ = LineKind::TransferEnd;
        return replies;
    } else {
        // The stored messages are given the raw line, not the verified body. Their replies leave
        // lineKind_ as Other, so the caller's output is not held.
        if (auto answer = stored_.answer(line, at)) {
            if (!answer->refusal.empty())
                std::cerr << "rvf-receiver-sim: refused " << rvf::readableSentence(line) << ": " << answer->refusal << "\n";
            for (std::string &sentence : answer->sentences)
                replies.push_back(messageReply(std::move(sentence)));
        }
        return replies;
    }
    lineKind_ = LineKind::Transfer;
    return replies;
}

std::optional<Reply> Receiver::imageBlock(std::uint64_t n) const
{
    // The count rounds up: 600 bytes give 3 blocks, and the last one holds 88 bytes padded with
    // 168 zeros. A dropped block gets no reply at all.
    const std::uint64_t count = (served_.size() + kImageBlockSize - 1) / kImageBlockSize;
    if (n >= count || (options_.dropBlock && *options_.dropBlock == n))
        return std::nullopt;
    std::string reply(kImageReplyHead);
    // The block number is 4 bytes, big-endian and binary. Head 15 + number 4 + payload 256 +
    // checksum 1 + CR LF 2 = 278 bytes.
    for (int shift = 24; shift >= 0; shift -= 8)
        reply += static_cast<char>((n >> shift) & 0xFF);
    std::string payload = served_.substr(n * kImageBlockSize, kImageBlockSize);
    payload.resize(kImageBlockSize, '\0');
    reply += payload;
    const std::size_t numberAt = kImageReplyHead.size();
    // The checksum covers the number and the payload but not the head.
    reply += static_cast<char>(rvf::sentenceChecksum(std::string_view(reply).substr(numberAt)));
    // The faults are made after the checksum, as a damaged line would.
    if (options_.garbleBlock && *options_.garbleBlock == n)
        reply[numberAt + 3] = static_cast<char>(reply[numberAt + 3] ^ 0x01);
    if (options_.corruptBlock && *options_.corruptBlock == n)
        reply[numberAt + 4] = static_cast<char>(reply[numberAt + 4] ^ 0xFF);
    std::string logText = toHex(reply);
    reply += "\r\n";
    return Reply{std::move(reply), std::move(logText), std::nullopt};
}

bool Receiver::blockMatches(const std::optional<long long> &option, std::uint64_t n) const
{
    if (!option)
        return false;
    if (*option >= 0)
        return static_cast<std::uint64_t>(*option) == n;
    // A negative option means the last block of the announced size: for size 300, (300+127)/128-1
    // = 2. With no upload, or a size of 0, nothing matches.
    if (!upload_ || upload_->size == 0)
        return false;
    return n == (upload_->size + kUploadBlockSize - 1) / kUploadBlockSize - 1;
}

Reply Receiver::blockAnswer(std::uint64_t n, std::string_view verdict)
{
    return textReply("RIVAZ,UPB," + std::to_string(n) + "," + std::string(verdict));
}

void Receiver::uploadStart(const std::vector<std::string_view> &f, std::vector<Reply> &replies)
{
    if (f.size() == 3 && f[2] == "ABORT") {
        upload_.reset();
        return;
    }
    // A line that does not parse gets no reply and leaves any current upload in place.
    if (f.size() != 4 || f[3].empty() || f[3].size() > 8)
        return;
    const auto size = parseDecimal(f[2], std::uint64_t{1} << 62);
    // Up to 8 hex digits, left-padded with zeros: "1A2B" becomes "00001A2B", which folds below to
    // 0x00001A2B.
    const auto crcBytes = fromHex(std::string(8 - f[3].size(), '0') + std::string(f[3]));
    if (!size || !crcBytes)
        return;
    // A new announcement replaces whatever upload was under way.
    upload_.reset();
    // Too large is refused with MEM, and the previous upload has already been discarded.
    if (*size > options_.memory) {
        replies.push_back(textReply("RIVAZ,UPL,MEM"));
        return;
    }
    Upload upload;
    upload.size = *size;
    for (char c : *crcBytes)
        upload.crc = (upload.crc << 8) | static_cast<std::uint8_t>(c);
    upload_ = std::move(upload);
    replies.push_back(textReply("RIVAZ,UPL,READY"));
}

void Receiver::uploadBlock(const std::vector<std::string_view> &f, std::vector<Reply> &replies)
{
    if (f.size() < 3)
        return;
    const auto n = parseDecimal(f[2], std::uint64_t{1} << 62);
    if (!n)
        return;
    // The fault checks come first and in this order: drop (silence), damage (CRC), then NAK. They
    // apply even with no upload announced.
    if (blockMatches(options_.uploadDropBlock, *n))
        return;
    if (blockMatches(options_.uploadDamageBlock, *n)) {
        replies.push_back(blockAnswer(*n, "CRC"));
        return;
    }
    // Refused also: a block with no upload announced, or beyond the announced size.
    const bool outside = !upload_ || *n >= (upload_->size + kUploadBlockSize - 1) / kUploadBlockSize;
    if (outside || blockMatches(options_.uploadNakBlock, *n)) {
        replies.push_back(blockAnswer(*n, "NAK"));
        return;
    }
    const auto data = f.size() == 4 ? fromHex(f[3]) : std::nullopt;
    // Missing or extra fields, and data of 0 bytes or more than 128, are answered as CRC.
    if (!data || data->empty() || data->size() > kUploadBlockSize) {
        replies.push_back(blockAnswer(*n, "CRC"));
        return;
    }
    // A repeated block replaces its earlier copy.
    upload_->blocks[*n] = *data;
    replies.push_back(blockAnswer(*n, "OK"));
}

void Receiver::damagedLine(std::string_view line, std::vector<Reply> &replies) const
{
    // An upload block that arrived damaged is answered as long as its number
    // survived, so that the sender repeats it at once.
    constexpr std::string_view head = "$PKELS,UPB,";
    // Only this exact prefix is recognised. A block chosen to be dropped stays silent here as
    // well.
    if (!line.starts_with(head))
        return;
    line.remove_prefix(head.size());
    const auto comma = line.find(',');
    if (comma == std::string_view::npos)
        return;
    const auto n = parseDecimal(line.substr(0, comma), std::uint64_t{1} << 62);
    if (!n || blockMatches(options_.uploadDropBlock, *n))
        return;
    replies.push_back(blockAnswer(*n, "CRC"));
}

void Receiver::uploadEnd(std::vector<Reply> &replies)
{
    int code = 0;
    if (upload_) {
        code = finishUpload(*upload_);
        upload_.reset();
        lastUploadResult_ = code;
    } else {
        // A repeated end (its answer was lost) gets the same answer again.
        code = lastUploadResult_.value_or(kResultCrc);
    }
    // A forced result changes only the answer; lastUploadResult_ keeps the computed code.
    if (options_.uploadResult)
        code = *options_.uploadResult;
    replies.push_back(textReply("RIVAZ,UPE," + std::to_string(code)));
}

int Receiver::finishUpload(const Upload &upload)
{
    std::string received;
    for (const auto &[n, data] : upload.blocks) {
        // The map is in ascending order, so every block but the last must be a full 128 bytes.
        // Blocks 0 and 2 alone fail here at block 2, where 256 is expected but 128 bytes are held.
        if (n * kUploadBlockSize != received.size())
            return kResultCrc; // a gap: some block never arrived whole
        received += data;
    }
    if (received.size() != upload.size || crc32Of(received) != upload.crc)
        return kResultCrc;
    std::string error;
    const auto entries = parseContainer(received, error);
    if (!entries) {
        std::cerr << "rvf-receiver-sim: the uploaded container is damaged: " << error << "\n";
        return kResultCrc;
    }
    // A forced failure means the receiver did not keep what it got.
    if (options_.uploadResult && *options_.uploadResult != kResultStored)
        return *options_.uploadResult;
    const ContainerEntry *user = nullptr;
    for (const ContainerEntry &entry : *entries)
        if (entry.kind == kUserImageKind)
            user = &entry;
    if (!user)
        return kResultStored;
    if (!options_.store.empty() && !writeAtomically(options_.store, user->data, error)) {
        std::cerr << "rvf-receiver-sim: " << error << "\n";
        // If the store cannot be written, the image is not served either.
        return kResultUnknown;
    }
    std::string warning;
    // An image that fails inspection still reports stored, but it leaves downloads empty.
    if (!serveImage(user->data, warning))
        std::cerr << "rvf-receiver-sim: warning: the uploaded image does not inspect (" << warning
                  << "); downloads find no image\n";
    return kResultStored;
}

} // namespace sim
