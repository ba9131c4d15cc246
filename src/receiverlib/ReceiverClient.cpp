#include "ReceiverClient.h"

#include "Checksum.h"
#include "Ports.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace rvf {

namespace {

constexpr std::size_t kMaxSentence = 1024;

bool startsWith(const char *data, int length, std::string_view prefix)
{
    return length >= static_cast<int>(prefix.size()) && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

} // namespace

int CReceiverMessenger::GetMessageDescriptor(int number)
{
    return (number >= LinkPing && number <= LinkBaudAck) ? -2 : 0;
}

int CReceiverMessenger::PrintMessage(int number, std::string &out, bool checksum)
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
        body += std::to_string(pendingBaudRate_);
        break;
    default:
        out.clear();
        return 0;
    }
    if (checksum) {
        out = sentenceWithChecksum(body);
    } else {
        out.clear();
        out += '$';
        out += body;
        out += "\r\n";
    }
    return static_cast<int>(out.size());
}

int CReceiverMessenger::ScanMessage(const char *data, int length)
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
    if (number == LinkUnknown || !Verify(data, length))
        return LinkUnknown;
    lastMessageNumber = number;
    return number;
}

int CReceiverMessenger::FixedLength(const char *, int) { return 0; }

CReceiverClient::CReceiverClient() = default;
CReceiverClient::~CReceiverClient() = default;

bool CReceiverClient::OpenPort(const QString &port, bool)
{
    port_ = port;
    pending_.clear();
    bytesSent_ = bytesReceived_ = 0;
    return link_ && link_->Open(port);
}

void CReceiverClient::ClosePort()
{
    if (link_)
        link_->Close();
}

void CReceiverClient::Stop() { stop_.store(true); }

bool CReceiverClient::WriteMessage(int number)
{
    std::string text;
    if (!link_ || PrintMessage(number, text, true) <= 0)
        return false;
    if (!link_->Write(text.data(), static_cast<int>(text.size())))
        return false;
    bytesSent_ += text.size();
    return true;
}

bool CReceiverClient::takeSentence(std::string &sentence)
{
    for (;;) {
        const std::size_t dollar = pending_.find('$');
        if (dollar == std::string::npos) {
            pending_.clear();
            return false;
        }
        pending_.erase(0, dollar);
        const int fixed = FixedLength(pending_.data(), static_cast<int>(pending_.size()));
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
        if (lf + 1 > kMaxSentence) {
            pending_.erase(0, 1);
            continue;
        }
        sentence.assign(pending_, 0, lf + 1);
        pending_.erase(0, lf + 1);
        return true;
    }
}

bool CReceiverClient::scanPending(int number)
{
    std::string sentence;
    while (takeSentence(sentence)) {
        const int scanned = ScanMessage(sentence.data(), static_cast<int>(sentence.size()));
        if (number != LinkUnknown && scanned == number)
            return true;
    }
    return false;
}

void CReceiverClient::ScanReceived(const char *data, int length)
{
    if (length > 0)
        pending_.append(data, static_cast<std::size_t>(length));
    scanPending(LinkUnknown);
}

bool CReceiverClient::WaitResponse(int timeoutMs, int number, int, int)
{
    if (!link_)
        return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(scaledTimeout(timeoutMs));
    std::vector<char> buffer(4096);
    for (;;) {
        if (scanPending(number))
            return true;
        if (stop_.load())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        // Short slices, so that Stop is noticed quickly.
        const int n = link_->Read(buffer.data(), static_cast<int>(buffer.size()), static_cast<int>(std::min<long long>(left, 20)));
        if (n < 0)
            return false;
        pending_.append(buffer.data(), static_cast<std::size_t>(n));
        bytesReceived_ += static_cast<std::uint64_t>(n);
    }
}

bool CReceiverClient::AutoConnect(int baudRate)
{
    if (!link_)
        return false;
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
        if (!link_->SetBaudRate(rate))
            continue;
        link_->DiscardInput();
        pending_.clear();
        if (WriteMessage(LinkPing) && WaitResponse(250, LinkPong, 0, 0)) {
            found = true;
            break;
        }
    }
    if (notifier_)
        emit notifier_->connectAttempt(QString(), 0);
    return found;
}

bool CReceiverClient::ResetBaudRate(int rate, bool)
{
    if (!link_)
        return false;
    pendingBaudRate_ = rate;
    if (!WriteMessage(LinkBaudChange) || !WaitResponse(500, LinkBaudAck, 0, 0))
        return false;
    // The receiver switches once its answer has left it; give the line a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!link_->SetBaudRate(rate))
        return false;
    link_->DiscardInput();
    pending_.clear();
    for (int attempt = 0; attempt < 2; ++attempt)
        if (WriteMessage(LinkPing) && WaitResponse(250, LinkPong, 0, 0))
            return true;
    return false;
}

bool CReceiverClient::DetectReceiver()
{
    for (int attempt = 0; attempt < 2 && !stop_.load(); ++attempt)
        if (WriteMessage(LinkIdQuery) && WaitResponse(500, LinkIdReply, 0, 0))
            return true;
    return false;
}

} // namespace rvf
