/*
 * Sends a container file to the receiver over a ByteLink as checksummed sentences, and appends
 * images to container files. Uploader::start reads and checks the container, then starts a QThread
 * that opens the link and sets its rate. The thread hands that outcome back through a promise and
 * only then runs transfer. transfer greets the receiver, announces the container's size and
 * CRC-32, and sends the container in 128-byte hex blocks, each acknowledged by number; the number
 * in the end reply becomes the result. Results and faults are shared under mutex_, and the atomic
 * stop_ is checked between steps to cancel.
 */
#include "Upload.h"

#include "Checksum.h"
#include "LineTime.h"
#include "Link.h"
#include "Ports.h"

#include "FileAccess.h"

#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>

namespace rvf {

namespace {

// A container starts with these 8 bytes, followed by a 32-bit little-endian entry count at offset
// 8; isContainer and addImageToContainer rely on that layout.
constexpr char kMagic[] = "RVFCONT1";
// Image bytes per UPB sentence; the hex text of a full block is 256 characters.
constexpr int kBlockSize = 128;

// Appends the lowest byte first, so 0x01020304 becomes 04 03 02 01.
void putLittle32(QByteArray &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t little32(const QByteArray &bytes, qsizetype at)
{
    std::uint32_t value = 0;
    // Walks from the highest byte down, so bytes 04 03 02 01 read back as 0x01020304; the caller
    // must have four bytes from `at` on.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

bool isContainer(const QByteArray &bytes) { return bytes.size() >= 12 && bytes.startsWith(kMagic); }

// The receiver's side of a conversation: sentences out, replies in.
class Conversation {
public:
    using Clock = std::chrono::steady_clock;

    // Holds references only, so the link and the stop flag must outlive the conversation.
    Conversation(ByteLink &link, const std::atomic<bool> &stop) : link_(link), stop_(stop) {}

    bool send(std::string_view body)
    {
        // When the previous sentence is still crossing, the new one's crossing time counts from
        // when that one ends, so sentences sent back to back queue on the line.
        const std::string text = sentenceWithChecksum(body);
        // A write returns once the driver holds the bytes, long before a slow
        // line has carried them (a block takes 1.2 s at 2400 baud): the
        // receiver's time to answer starts when they have crossed.
        lineFreeAt_ = std::max(Clock::now(), lineFreeAt_) + lineTime(text.size(), link_.baudRate());
        return link_.write(text.data(), static_cast<int>(text.size()));
    }

    // The next valid reply that starts with `prefix` within `timeoutMs` after
    // the last sentence sent has crossed the line, with the time the reply
    // itself takes on the line on top; empty on time-out, stop or a failed
    // port (`failed` says which).
    std::string await(std::string_view prefix, int timeoutMs, bool &failed)
    {
        // For example, with the line free now and 500 ms asked, the wait ends after the longest
        // reply's line time plus the scaled 500 ms.
        const auto deadline = std::max(Clock::now(), lineFreeAt_) + lineTime(kLongestTextReply, link_.baudRate()) +
                              std::chrono::milliseconds(scaledTimeout(timeoutMs));
        failed = false;
        char buffer[1024];
        for (;;) {
            std::size_t lf;
            // pending_ keeps bytes across calls, so lines after the one returned are still seen by
            // the next await.
            while ((lf = pending_.find('\n')) != std::string::npos) {
                std::string line = pending_.substr(0, lf + 1);
                pending_.erase(0, lf + 1);
                // Noise before the '$' is dropped, and a line without one is skipped.
                const std::size_t dollar = line.find('$');
                if (dollar == std::string::npos)
                    continue;
                line.erase(0, dollar);
                // Lines with another prefix or a bad checksum are discarded, such as a late reply
                // to an earlier attempt. The reply stops before the '*', so callers compare bare
                // text like "$RIVAZ,UPL,READY".
                if (line.compare(0, prefix.size(), prefix) == 0 && hasValidChecksum(line.data(), static_cast<int>(line.size())))
                    return line.substr(0, line.find('*'));
            }
            // Checked between reads, so a stop takes effect within one read slice.
            if (stop_.load())
                return {};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return {};
            // Reads in slices of at most 20 ms so that stop and the deadline are checked again
            // often. Zero bytes is only an empty slice; a negative count is a failed port.
            const int n = link_.read(buffer, sizeof buffer, static_cast<int>(std::min<long long>(left, 20)));
            if (n < 0) {
                failed = true;
                return {};
            }
            pending_.append(buffer, static_cast<std::size_t>(n));
            // Bounds the buffer against a stream without line ends: past 64 KiB, only the newest
            // 1024 bytes stay.
            if (pending_.size() > 65536)
                pending_.erase(0, pending_.size() - 1024);
        }
    }

    bool stopped() const { return stop_.load(); }

private:
    ByteLink &link_;
    const std::atomic<bool> &stop_;
    std::string pending_;
    Clock::time_point lineFreeAt_{}; // when the sentence sent last has crossed the line
};

// One attempt after another; the reply, or empty when all attempts failed.
std::string ask(Conversation &line, std::string_view query, std::string_view replyPrefix, int tries, int timeoutMs,
                bool &portFailed)
{
    // A stop ends the attempts early and yields empty; callers tell this apart by checking stop_.
    for (int attempt = 0; attempt < tries && !line.stopped(); ++attempt) {
        // A refused write also counts as a port failure.
        if (!line.send(query)) {
            portFailed = true;
            return {};
        }
        std::string reply = line.await(replyPrefix, timeoutMs, portFailed);
        // A time-out alone moves on to the next attempt; a reply or a failed port ends at once.
        if (!reply.empty() || portFailed)
            return reply;
    }
    return {};
}

// Writes two uppercase digits per byte, high nibble first, so byte 0x3A becomes "3A".
std::string hex(const char *data, int length)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(static_cast<std::size_t>(length) * 2);
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

int Uploader::transfer(ByteLink &link, const QByteArray &container)
{
    // The conversation's buffer and line timing last for the whole transfer.
    Conversation line(link, stop_);
    bool portFailed = false;
    // Up to three pings of 500 ms each, then up to two ID queries; started() is emitted only for a
    // receiver that answers both.
    if (ask(line, "PKELQ,PING", "$RIVAZ,PONG", 3, 500, portFailed).empty())
        return portFailed ? UploadPortReadError : (stop_ ? UploadCancelled : UploadNoReceiver);
    if (ask(line, "PKELQ,ID", "$RIVAZ,ID,", 2, 500, portFailed).empty())
        return portFailed ? UploadPortReadError : (stop_ ? UploadCancelled : UploadInvalidReceiver);
    emit started();

    // The CRC-32 of the whole container as eight uppercase hex digits, sent with its byte count in
    // the announcement.
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lX",
                  crc32(0, reinterpret_cast<const Bytef *>(container.constData()), static_cast<uInt>(container.size())));
    const std::string announce = "PKELS,UPL," + std::to_string(container.size()) + "," + crc;
    const std::string ready = ask(line, announce, "$RIVAZ,UPL,", 3, 1000, portFailed);
    // Stop is checked before the reply because a stop also leaves the reply empty.
    if (stop_)
        return UploadCancelled;
    if (ready.empty())
        return portFailed ? UploadPortReadError : UploadTimeout;
    // A MEM reply means the receiver has no room; any other reply but READY refuses the upload.
    if (ready == "$RIVAZ,UPL,MEM")
        return UploadMemoryOverflow;
    if (ready != "$RIVAZ,UPL,READY")
        return UploadNak;

    // Rounds up, so a 300-byte container makes 3 blocks of 128, 128 and 44 bytes.
    const int blocks = static_cast<int>((container.size() + kBlockSize - 1) / kBlockSize);
    for (int n = 0; n < blocks; ++n) {
        const int length = static_cast<int>(std::min<qsizetype>(kBlockSize, container.size() - qsizetype(n) * kBlockSize));
        const std::string query = "PKELS,UPB," + std::to_string(n) + "," + hex(container.constData() + n * kBlockSize, length);
        // The block number is part of the prefix, so await discards an answer for another block.
        const std::string prefix = "$RIVAZ,UPB," + std::to_string(n) + ",";
        bool damaged = false;
        std::string reply;
        // Up to three sends per block. A time-out or a CRC answer sends the block again; any other
        // answer ends the loop.
        for (int attempt = 0; attempt < 3 && reply.empty(); ++attempt) {
            if (stop_)
                return UploadCancelled;
            if (!line.send(query))
                return UploadPortWriteError;
            std::string answer = line.await(prefix, 1000, portFailed);
            if (portFailed)
                return UploadPortReadError;
            if (answer == prefix + "CRC")
                damaged = true;
            else
                reply = answer;
        }
        if (stop_)
            return UploadCancelled;
        // Empty after three tries gives ChecksumFailed if the receiver reported a damaged block at
        // least once, otherwise a time-out.
        if (reply.empty())
            return damaged ? UploadChecksumFailed : UploadTimeout;
        if (reply != prefix + "OK")
            return UploadNak;
        emit blockProgress(n + 1, blocks);
        // Integer percent: with 3 blocks it reports 33, 66 and 100.
        emit progress((n + 1) * 100 / blocks);
    }
    const std::string end = ask(line, "PKELS,UPE", "$RIVAZ,UPE,", 3, 1000, portFailed);
    if (stop_)
        return UploadCancelled;
    if (end.empty())
        return portFailed ? UploadPortReadError : UploadTimeout;
    try {
        // The receiver's number after the prefix becomes the result, so a reply of 0 means
        // UploadOk. Text that does not start with a number gives UploadUnknownError.
        return std::stoi(end.substr(std::strlen("$RIVAZ,UPE,")));
    } catch (...) {
        return UploadUnknownError;
    }
}

QStringList availablePorts() { return availablePortNames(); }

bool addImageToContainer(const QString &target, const QString &image, const ContainerEntry &entry)
{
    // Only names of 1 to 8 bytes are taken, since the entry stores the name in 8 bytes padded with
    // NULs.
    if (entry.name.isEmpty() || entry.name.size() > 8)
        return false;
    QFile targetFile(target);
    if (!targetFile.open(QIODevice::ReadOnly))
        return false;
    QByteArray container = targetFile.readAll();
    targetFile.close();
    // The image sits beside the user's project: read it as every input is.
    const auto imageBytes = readWholeFile(QFile::encodeName(image).toStdString());
    if (!imageBytes)
        return false;
    const QByteArray data = QByteArray::fromStdString(*imageBytes);
    if (!isContainer(container) || data.size() > 0x7FFFFFFF)
        return false;

    // The entry is a 28-byte header followed by the image bytes: name (8 bytes), kind, load
    // address, four option bytes, image size and CRC-32, all numbers little-endian.
    QByteArray bytes = entry.name;
    bytes.append(8 - bytes.size(), '\0');
    putLittle32(bytes, entry.kind);
    putLittle32(bytes, entry.loadAddress);
    for (std::uint8_t option : entry.loaderOptions)
        bytes.append(static_cast<char>(option));
    putLittle32(bytes, static_cast<std::uint32_t>(data.size()));
    putLittle32(bytes, crc32(0, reinterpret_cast<const Bytef *>(data.constData()), static_cast<uInt>(data.size())));
    bytes.append(data);
    // The count at offset 8 is raised by one in place before the entry is appended.
    const std::uint32_t count = little32(container, 8) + 1;
    QByteArray counted;
    putLittle32(counted, count);
    container.replace(8, 4, counted);
    container.append(bytes);

    // Unbuffered: a buffered QSaveFile can take a short write for success.
    QSaveFile out(target);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // cancelled write leaves the old container as it was.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (out.write(container) != container.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

Uploader::Uploader(LinkFactory makeLink, QObject *parent) : QObject(parent), makeLink_(std::move(makeLink)) {}

Uploader::~Uploader()
{
    // Stop comes first so that a running transfer ends at its next check; without it, the join
    // would wait out the whole upload.
    stop();
    joinThread();
}

void Uploader::joinThread()
{
    // The thread is taken out under the lock but waited for outside it. The thread's body locks
    // mutex_ to record its results, so waiting while holding the lock would deadlock.
    std::unique_ptr<QThread> finished;
    {
        std::lock_guard lock(mutex_);
        finished = std::move(thread_);
    }
    if (finished)
        finished->wait();
}

bool Uploader::running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

int Uploader::lastResult() const
{
    std::lock_guard lock(mutex_);
    return lastResult_;
}

PortOpenResult Uploader::lastPortOpen() const
{
    std::lock_guard lock(mutex_);
    return lastPortOpen_;
}

PortOpenResult Uploader::lastFault() const
{
    std::lock_guard lock(mutex_);
    return lastFault_;
}

QString Uploader::lastFaultDetail() const
{
    std::lock_guard lock(mutex_);
    return lastFaultDetail_;
}

// Only sets the flag; the upload thread sees it at its next check and ends with UploadCancelled.
void Uploader::stop() { stop_ = true; }

bool Uploader::start(const QString &port, int baudRate, const QString &target)
{
    {
        std::lock_guard lock(mutex_);
        // A second start while an upload runs is refused and recorded as UploadProgramError; the
        // running upload goes on.
        if (running_) {
            lastResult_ = UploadProgramError;
            return false;
        }
        lastPortOpen_ = PortOpenResult::Opened;
        lastFault_ = PortOpenResult::Opened;
        lastFaultDetail_.clear();
    }
    // The thread of an upload that has ended may still be on its way out.
    joinThread();
    QFile file(target);
    // A file that cannot be opened reads as empty and fails the container check like any other
    // non-container.
    const QByteArray container = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!isContainer(container)) {
        std::lock_guard lock(mutex_);
        lastResult_ = UploadFileError;
        return false;
    }
    // Cleared before the thread starts, so a stop left from an earlier upload does not cancel this
    // one.
    stop_ = false;
    std::promise<int> opened;
    std::future<int> openResult = opened.get_future();
    // The promise is shared with the thread's lambda, which sets it once the port is open or has
    // failed.
    auto opening = std::make_shared<std::promise<int>>(std::move(opened));
    // Held across creating and starting the thread, so the thread's own locking of mutex_ waits
    // until thread_ holds it.
    std::unique_lock lock(mutex_);
    running_ = true;
    thread_.reset(QThread::create([this, port, baudRate, container, opening] {
        int result = UploadOk;
        {
            std::unique_ptr<ByteLink> link = makeLink_(); // the port lives on this thread
            const PortOpenResult open = link->open(port);
            if (open != PortOpenResult::Opened) {
                std::lock_guard guard(mutex_);
                lastPortOpen_ = open;
                result = UploadPortOpenError;
            } else if (!link->setBaudRate(baudRate)) {
                result = UploadPortRateError;
            }
            // Set after opening and setting the rate but before the transfer, so start() returns
            // as soon as the line is ready.
            opening->set_value(result);
            if (result == UploadOk) {
                result = transfer(*link, container);
                // A cancelled upload tells the receiver to abandon it; the outcome of this write
                // is not checked.
                if (result == UploadCancelled) {
                    const std::string abort = sentenceWithChecksum("PKELS,UPL,ABORT");
                    link->write(abort.data(), static_cast<int>(abort.size()));
                }
            }
            // Fault details are copied while the link still exists; the end of the block destroys
            // the link before running_ is cleared.
            std::lock_guard guard(mutex_);
            lastFault_ = link->lastFault();
            lastFaultDetail_ = link->faultDetail();
        }
        {
            std::lock_guard guard(mutex_);
            lastResult_ = result;
            running_ = false;
        }
        // Told once the uploader can start again, so that whoever hears it may
        // do so at once. A start that failed is told by start() itself.
        if (result != UploadPortOpenError && result != UploadPortRateError)
            emit finished(result);
    }));
    thread_->start();
    lock.unlock();
    // Only the thread's opening is awaited here, never the transfer. A
    // thread whose port did not open has recorded why and is ending.
    if (openResult.get() != UploadOk) {
        // The thread is already ending by itself, and lastResult_ already holds its reason;
        // joining here leaves no thread behind.
        joinThread();
        return false;
    }
    return true;
}

} // namespace rvf
