/*
 * Sends the library's three requests (ping, identification, rate change) and recognises their
 * three replies. Each write pushes lineFreeAt_ forward by its time on the line; incoming bytes
 * collect in pending_, takeSentence cuts them into sentences starting at "$", and scanPending
 * hands each one to scanMessage. waitResponse reads until the wanted reply is scanned, the
 * deadline passes or stop() is called; the rate search, rate change and detection are built from
 * writeMessage and waitResponse. setLink must come before openPort, which otherwise returns
 * Failed.
 */
#include "ReceiverClient.h"

#include "Checksum.h"
#include "LineTime.h"
#include "Ports.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace rvf {

namespace {

// The longest run from a "$" that may still wait for its line feed; past it that "$" is dropped.
constexpr std::size_t kMaxSentence = 1024;

bool startsWith(const char *data, int length, std::string_view prefix)
{
    // The length check comes first, so memcmp never reads past the data.
    return length >= static_cast<int>(prefix.size()) && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

} // namespace

int ReceiverMessenger::messageDescriptor(int number)
{
    // Every library number, 100 to 105, is a text sentence with checksum.
    return (number >= LinkPing && number <= LinkBaudAck) ? -2 : 0;
}

int ReceiverMessenger::printMessage(int number, std::string &out, bool withChecksum)
{
    std::string body;
    switch (number) {
    case LinkPing:
        body = "PKELQ,PING";
        break;
    case LinkIdQuery:
        body = "PKELQ,ID";
        break;
    case LinkBaudChange:
        body = "PKELS,BAUD,";
        // Reads pendingBaudRate_, which resetBaudRate sets first; for 38400 the body is
        // "PKELS,BAUD,38400".
        body += std::to_string(pendingBaudRate_);
        break;
    default:
        // Replies are only received, never rendered: they give an empty text and 0.
        out.clear();
        return 0;
    }
    if (withChecksum) {
        out = sentenceWithChecksum(body);
    } else {
        out.clear();
        out += '$';
        out += body;
        out += "\r\n";
    }
    return static_cast<int>(out.size());
}

int ReceiverMessenger::scanMessage(const char *data, int length)
{
    int number = LinkUnknown;
    if (startsWith(data, length, "$RIVAZ,PONG"))
        number = LinkPong;
    else if (startsWith(data, length, "$RIVAZ,ID,"))
        number = LinkIdReply;
    else if (startsWith(data, length, "$RIVAZ,ACK,BAUD,"))
        number = LinkBaudAck;
    // A damaged library sentence counts as not received. The checksum flag
    // is left alone: it speaks of the client's own sentences, which the
    // rate changes around a download must not overwrite.
    if (number == LinkUnknown || !hasValidChecksum(data, length))
        return LinkUnknown;
    // Only a recognised sentence with a valid checksum updates lastMessageNumber.
    lastMessageNumber = number;
    return number;
}

// 0 for every start: each sentence ends at its line feed unless a derived messenger overrides
// this.
int ReceiverMessenger::fixedLength(const char *, int) { return 0; }

int ReceiverMessenger::replyLength(int number)
{
    if (const int fixed = messageDescriptor(number); fixed > 0)
        return fixed;
    switch (number) {
    case LinkPong:
        // 16 bytes; the acknowledgement of a six-digit rate such as 115200 takes 27.
        return static_cast<int>(std::string_view("$RIVAZ,PONG*hh\r\n").size());
    case LinkBaudAck:
        return static_cast<int>(std::string_view("$RIVAZ,ACK,BAUD,115200*hh\r\n").size());
    default:
        return static_cast<int>(kLongestTextReply);
    }
}

ReceiverClient::ReceiverClient() = default;
ReceiverClient::~ReceiverClient() = default;

PortOpenResult ReceiverClient::openPort(const QString &port)
{
    // Resets the per-port state, so the byte counts start at this open and the line time of an
    // earlier port does not stretch the next wait.
    port_ = port;
    pending_.clear();
    lineFreeAt_ = {};
    bytesSent_ = bytesReceived_ = 0;
    return link_ ? link_->open(port) : PortOpenResult::Failed;
}

void ReceiverClient::closePort()
{
    if (link_)
        link_->close();
}

void ReceiverClient::stop() { stop_.store(true); }

bool ReceiverClient::writeMessage(int number)
{
    std::string text;
    if (!link_ || printMessage(number, text, true) <= 0)
        return false;
    // The write returns once the driver has the bytes; the line carries them
    // at its rate after what it still carries.
    const auto now = std::chrono::steady_clock::now();
    // Consecutive writes queue behind each other. At 9600 baud a 16-byte sentence takes 16 × 10 ×
    // 10⁹ / 9600 ns, rounded up to 16,666,667 ns.
    lineFreeAt_ = std::max(now, lineFreeAt_) + lineTime(text.size(), link_->baudRate());
    if (!link_->write(text.data(), static_cast<int>(text.size())))
        return false;
    bytesSent_ += text.size();
    return true;
}

bool ReceiverClient::takeSentence(std::string &sentence)
{
    for (;;) {
        const std::size_t dollar = pending_.find('$');
        if (dollar == std::string::npos) {
            pending_.clear();
            return false;
        }
        pending_.erase(0, dollar);
        const int fixed = fixedLength(pending_.data(), static_cast<int>(pending_.size()));
        // More bytes are needed to tell, so the "$" stays first in pending_.
        if (fixed < 0)
            return false;
        if (fixed > 0) {
            if (pending_.size() < static_cast<std::size_t>(fixed))
                return false;
            sentence.assign(pending_, 0, static_cast<std::size_t>(fixed));
            pending_.erase(0, static_cast<std::size_t>(fixed));
            return true;
        }
        const std::size_t lf = pending_.find('\n');
        if (lf == std::string::npos) {
            if (pending_.size() <= kMaxSentence)
                return false;
            pending_.erase(0, 1); // too long to be a sentence: look for the next "$"
            continue;
        }
        // A line feed more than 1024 bytes in marks an overlong sentence: its "$" is dropped and
        // the search goes on.
        if (lf + 1 > kMaxSentence) {
            pending_.erase(0, 1);
            continue;
        }
        sentence.assign(pending_, 0, lf + 1);
        pending_.erase(0, lf + 1);
        return true;
    }
}

bool ReceiverClient::scanPending(int number)
{
    std::string sentence;
    // Every complete sentence is consumed and scanned, those of other numbers too; with
    // LinkUnknown whole sentences are emptied out and the result is false.
    while (takeSentence(sentence)) {
        const int scanned = scanMessage(sentence.data(), static_cast<int>(sentence.size()));
        if (number != LinkUnknown && scanned == number)
            return true;
    }
    return false;
}

void ReceiverClient::scanReceived(const char *data, int length)
{
    if (length > 0)
        pending_.append(data, static_cast<std::size_t>(length));
    scanPending(LinkUnknown);
}

bool ReceiverClient::waitResponse(int number, int timeoutMs)
{
    if (!link_)
        return false;
    using Clock = std::chrono::steady_clock;
    // Counts from when the line goes free. At 9600 baud, a wait of 250 ms for a pong on a free
    // line gives about 16.7 ms for its 16 bytes plus 250 ms times the scale factor.
    const auto deadline = std::max(Clock::now(), lineFreeAt_) +
                          lineTime(static_cast<std::uint64_t>(replyLength(number)), link_->baudRate()) +
                          std::chrono::milliseconds(scaledTimeout(timeoutMs));
    std::vector<char> buffer(4096);
    for (;;) {
        if (scanPending(number))
            return true;
        if (stop_.load())
            return false;
        // Truncated to whole milliseconds, so less than one left counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        // Short slices, so that Stop is noticed quickly.
        const int n = link_->read(buffer.data(), static_cast<int>(buffer.size()), static_cast<int>(std::min<long long>(left, 20)));
        // A time-out slice returns 0 and appends nothing; only a failed port ends the wait early.
        if (n < 0)
            return false;
        pending_.append(buffer.data(), static_cast<std::size_t>(n));
        bytesReceived_ += static_cast<std::uint64_t>(n);
    }
}

bool ReceiverClient::autoConnect(int baudRate)
{
    // A port that did not open has no rate to try: its fault is the news.
    if (!link_ || !link_->isOpen())
        return false;
    // The given rate, then the table from the fastest down without it: for 9600, the order is
    // 9600, 115200, 57600, 38400, 19200, 4800, 2400, 1200.
    std::vector<int> rates{baudRate};
    for (auto it = std::rbegin(kBaudRates); it != std::rend(kBaudRates); ++it)
        if (*it != baudRate)
            rates.push_back(*it);
    bool found = false;
    for (int rate : rates) {
        if (stop_.load())
            break;
        if (notifier_)
            emit notifier_->connectAttempt(port_, rate);
        if (!link_->setBaudRate(rate))
            continue;
        // Leftovers from the previous rate are dropped, so they cannot mix with the answer at this
        // one.
        link_->discardInput();
        pending_.clear();
        if (writeMessage(LinkPing) && waitResponse(LinkPong, 250)) {
            found = true;
            break;
        }
    }
    // Clears the notice whether or not a rate answered; when none did, the link stays at the last
    // rate it accepted.
    if (notifier_)
        emit notifier_->connectAttempt(QString(), 0);
    return found;
}

bool ReceiverClient::resetBaudRate(int rate)
{
    // Behind an adapter the receiver would go on at a speed the adapter does
    // not speak, and be lost to the program until it is reset.
    if (!link_ || !link_->setsLineRate())
        return false;
    pendingBaudRate_ = rate;
    // The acknowledgement is awaited at the old rate.
    if (!writeMessage(LinkBaudChange) || !waitResponse(LinkBaudAck, 500))
        return false;
    // The receiver switches once its answer has left it; give the line a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!link_->setBaudRate(rate))
        return false;
    link_->discardInput();
    pending_.clear();
    // Two pings at the new rate, 250 ms each before scaling; on failure the port stays at the new
    // rate.
    for (int attempt = 0; attempt < 2; ++attempt)
        if (writeMessage(LinkPing) && waitResponse(LinkPong, 250))
            return true;
    return false;
}

bool ReceiverClient::detectReceiver()
{
    // Two identification queries of 500 ms each before scaling, none once stop() was called.
    for (int attempt = 0; attempt < 2 && !stop_.load(); ++attempt)
        if (writeMessage(LinkIdQuery) && waitResponse(LinkIdReply, 500))
            return true;
    return false;
}

} // namespace rvf
