#include "Upload.h"

#include "Checksum.h"
#include "Link.h"
#include "Ports.h"

#include "FileAccess.h"

#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace rvf {

namespace {

constexpr char kMagic[] = "RVFCONT1";
constexpr int kBlockSize = 128;

void putLittle32(QByteArray &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t little32(const QByteArray &bytes, qsizetype at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

bool isContainer(const QByteArray &bytes) { return bytes.size() >= 12 && bytes.startsWith(kMagic); }

// The one upload that may run at a time.
struct UploadState {
    ~UploadState()
    {
        if (thread)
            thread->wait();
    }
    std::mutex mutex;
    std::condition_variable ended;
    // A QThread, not a std::thread: the serial port needs Qt's event
    // dispatcher on the thread that uses it.
    std::unique_ptr<QThread> thread;
    bool running = false;
    std::atomic<bool> stop{false};
    QString port;
    int lastResult = UploadOk;
};

UploadState &state()
{
    static UploadState s;
    return s;
}

// The receiver's side of a conversation: sentences out, replies in.
class Conversation {
public:
    explicit Conversation(CLink &link) : link_(link) {}

    bool send(std::string_view body)
    {
        const std::string text = sentenceWithChecksum(body);
        return link_.Write(text.data(), static_cast<int>(text.size()));
    }

    // The next valid reply that starts with `prefix` within `timeoutMs`;
    // empty on time-out, stop or a failed port (`failed` says which).
    std::string await(std::string_view prefix, int timeoutMs, bool &failed)
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(scaledTimeout(timeoutMs));
        failed = false;
        char buffer[1024];
        for (;;) {
            std::size_t lf;
            while ((lf = pending_.find('\n')) != std::string::npos) {
                std::string line = pending_.substr(0, lf + 1);
                pending_.erase(0, lf + 1);
                const std::size_t dollar = line.find('$');
                if (dollar == std::string::npos)
                    continue;
                line.erase(0, dollar);
                if (line.compare(0, prefix.size(), prefix) == 0 && Verify(line.data(), static_cast<int>(line.size())))
                    return line.substr(0, line.find('*'));
            }
            if (state().stop.load())
                return {};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return {};
            const int n = link_.Read(buffer, sizeof buffer, static_cast<int>(std::min<long long>(left, 20)));
            if (n < 0) {
                failed = true;
                return {};
            }
            pending_.append(buffer, static_cast<std::size_t>(n));
            if (pending_.size() > 65536)
                pending_.erase(0, pending_.size() - 1024);
        }
    }

    void forget() { pending_.clear(); }

private:
    CLink &link_;
    std::string pending_;
};

// One attempt after another; the reply, or empty when all attempts failed.
std::string ask(Conversation &line, std::string_view query, std::string_view replyPrefix, int tries, int timeoutMs,
                bool &portFailed)
{
    for (int attempt = 0; attempt < tries && !state().stop.load(); ++attempt) {
        if (!line.send(query)) {
            portFailed = true;
            return {};
        }
        std::string reply = line.await(replyPrefix, timeoutMs, portFailed);
        if (!reply.empty() || portFailed)
            return reply;
    }
    return {};
}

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

int transfer(CLink &link, const QByteArray &container, UploadNotifier *notifier)
{
    Conversation line(link);
    bool portFailed = false;
    if (ask(line, "PKELQ,PING", "$RIVAZ,PONG", 3, 500, portFailed).empty())
        return portFailed ? UploadPortReadError : (state().stop ? UploadCancelled : UploadNoReceiver);
    if (ask(line, "PKELQ,ID", "$RIVAZ,ID,", 2, 500, portFailed).empty())
        return portFailed ? UploadPortReadError : (state().stop ? UploadCancelled : UploadInvalidReceiver);
    if (notifier)
        emit notifier->started();

    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lX",
                  crc32(0, reinterpret_cast<const Bytef *>(container.constData()), static_cast<uInt>(container.size())));
    const std::string announce = "PKELS,UPL," + std::to_string(container.size()) + "," + crc;
    const std::string ready = ask(line, announce, "$RIVAZ,UPL,", 3, 1000, portFailed);
    if (state().stop)
        return UploadCancelled;
    if (ready.empty())
        return portFailed ? UploadPortReadError : UploadTimeout;
    if (ready == "$RIVAZ,UPL,MEM")
        return UploadMemoryOverflow;
    if (ready != "$RIVAZ,UPL,READY")
        return UploadNak;

    const int blocks = static_cast<int>((container.size() + kBlockSize - 1) / kBlockSize);
    for (int n = 0; n < blocks; ++n) {
        const int length = static_cast<int>(std::min<qsizetype>(kBlockSize, container.size() - qsizetype(n) * kBlockSize));
        const std::string query = "PKELS,UPB," + std::to_string(n) + "," + hex(container.constData() + n * kBlockSize, length);
        const std::string prefix = "$RIVAZ,UPB," + std::to_string(n) + ",";
        bool damaged = false;
        std::string reply;
        for (int attempt = 0; attempt < 3 && reply.empty(); ++attempt) {
            if (state().stop)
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
        if (state().stop)
            return UploadCancelled;
        if (reply.empty())
            return damaged ? UploadChecksumFailed : UploadTimeout;
        if (reply != prefix + "OK")
            return UploadNak;
        if (notifier)
            emit notifier->progress((n + 1) * 100 / blocks);
    }
    const std::string end = ask(line, "PKELS,UPE", "$RIVAZ,UPE,", 3, 1000, portFailed);
    if (state().stop)
        return UploadCancelled;
    if (end.empty())
        return portFailed ? UploadPortReadError : UploadTimeout;
    try {
        return std::stoi(end.substr(std::strlen("$RIVAZ,UPE,")));
    } catch (...) {
        return UploadUnknownError;
    }
}

} // namespace

bool UPL_IsAvailable(char *buffer, int size)
{
    if (!buffer || size <= 0)
        return false;
    const QByteArray names = availablePortNames().join(QLatin1Char(',')).toLocal8Bit();
    const int length = std::min<int>(static_cast<int>(names.size()), size - 1);
    std::memcpy(buffer, names.constData(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return length > 0;
}

bool UPL_AddImage(const QString &target, const QString &image, int a, int b, int c, int d, const char *name,
                  std::uint32_t kind, std::uint32_t loadAddress)
{
    if (!name || std::strlen(name) > 8)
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

    QByteArray entry(name, static_cast<qsizetype>(std::strlen(name)));
    entry.append(8 - entry.size(), '\0');
    putLittle32(entry, kind);
    putLittle32(entry, loadAddress);
    for (int option : {a, b, c, d})
        entry.append(static_cast<char>(option));
    putLittle32(entry, static_cast<std::uint32_t>(data.size()));
    putLittle32(entry, crc32(0, reinterpret_cast<const Bytef *>(data.constData()), static_cast<uInt>(data.size())));
    entry.append(data);
    const std::uint32_t count = little32(container, 8) + 1;
    QByteArray counted;
    putLittle32(counted, count);
    container.replace(8, 4, counted);
    container.append(entry);

    // Unbuffered: a buffered QSaveFile can take a short write for success.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (out.write(container) != container.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool UPL_Start(const char *mode, const QString &port, int baudRate, const QString &target, int, int,
               UploadNotifier *notifier, int)
{
    UploadState &s = state();
    std::unique_lock lock(s.mutex);
    if (s.running) {
        s.lastResult = UploadProgramError;
        return false;
    }
    if (s.thread) {
        s.thread->wait();
        s.thread.reset();
    }
    s.port = port;
    if (!mode || std::strcmp(mode, "DG") != 0) {
        s.lastResult = UploadOptionsError;
        return false;
    }
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly)) {
        s.lastResult = UploadFileError;
        return false;
    }
    const QByteArray container = file.readAll();
    if (!isContainer(container)) {
        s.lastResult = UploadFileError;
        return false;
    }
    s.stop = false;
    s.running = true;
    std::promise<int> opened;
    std::future<int> openResult = opened.get_future();
    auto opening = std::make_shared<std::promise<int>>(std::move(opened));
    s.thread.reset(QThread::create([&s, port, baudRate, container, notifier, opening] {
        int result = UploadOk;
        {
            CLink link; // the port lives on this thread
            if (!link.Open(port))
                result = UploadPortOpenError;
            else if (!link.SetBaudRate(baudRate))
                result = UploadPortRateError;
            opening->set_value(result);
            if (result == UploadOk) {
                result = transfer(link, container, notifier);
                if (result == UploadCancelled) {
                    const std::string abort = sentenceWithChecksum("PKELS,UPL,ABORT");
                    link.Write(abort.data(), static_cast<int>(abort.size()));
                }
            }
        }
        // Report before marking the upload ended: once UPL_Wait returns, the
        // caller may destroy the notifier.
        if (notifier && result != UploadPortOpenError && result != UploadPortRateError)
            emit notifier->finished(result);
        {
            std::lock_guard guard(s.mutex);
            s.lastResult = result;
            s.running = false;
        }
        s.ended.notify_all();
    }));
    s.thread->start();
    lock.unlock();
    const int start = openResult.get();
    if (start != UploadOk) {
        UPL_Wait(2000);
        return false;
    }
    return true;
}

int UPL_Result(const QString &)
{
    std::lock_guard guard(state().mutex);
    return state().lastResult;
}

void UPL_Stop(const QString &) { state().stop = true; }

bool UPL_Wait(int timeoutMs)
{
    UploadState &s = state();
    std::unique_lock lock(s.mutex);
    const bool ended = s.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&s] { return !s.running; });
    if (ended && s.thread) {
        std::unique_ptr<QThread> finished = std::move(s.thread);
        lock.unlock();
        finished->wait();
    }
    return ended;
}

} // namespace rvf
