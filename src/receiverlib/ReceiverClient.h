#pragma once
// The receiver-link library: sentences to and from the receiver over a
// ByteLink. A client class derives from ReceiverClient and overrides the
// messenger's operations for its own sentences, falling back to these for
// the library's (ping, identification, rate change).

#include "Link.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace rvf {

// Where the library reports its automatic rate search: each attempt with the
// port and the rate tried; port and rate empty / 0 clear the notice. Emitted
// on the thread that runs the search; connect with a queued connection.
class LinkNotifier : public QObject {
    Q_OBJECT
signals:
    void connectAttempt(const QString &port, int baud);
};

// The library's own message numbers.
enum LinkMessage : int {
    LinkUnknown = -1,
    LinkPing = 100,
    LinkPong = 101,
    LinkIdQuery = 102,
    LinkIdReply = 103,
    LinkBaudChange = 104,
    LinkBaudAck = 105,
};

class ReceiverMessenger {
public:
    virtual ~ReceiverMessenger() = default;

    // -2 for a text sentence with checksum, the length in bytes of a
    // fixed-length sentence, 0 for a number the messenger does not know.
    virtual int messageDescriptor(int number);
    // Renders the sentence of `number` into `out`; returns its length, or 0
    // for a number it cannot render.
    virtual int printMessage(int number, std::string &out, bool withChecksum);
    // Recognises a complete incoming sentence; returns its number or LinkUnknown.
    virtual int scanMessage(const char *data, int length);
    // For framing: the length of a fixed-length sentence that starts at
    // `data`, 0 for a text sentence (up to its line feed), -1 when more bytes
    // are needed to tell.
    virtual int fixedLength(const char *data, int available);
    // The most bytes the answer `number` takes on the line: its fixed length,
    // the length of a library reply, or the longest text reply.
    virtual int replyLength(int number);

    // Status of the last scanned sentence.
    int lastMessageNumber = LinkUnknown;
    bool lastChecksumValid = true;

protected:
    int pendingBaudRate_ = 0; // the rate a LinkBaudChange asks for
};

class ReceiverClient : public virtual ReceiverMessenger {
public:
    ReceiverClient();
    ~ReceiverClient() override;

    void setLink(ByteLink *link) { link_ = link; }
    PortOpenResult openPort(const QString &port);
    void closePort();
    void setNotifier(LinkNotifier *notifier) { notifier_ = notifier; }

    // Finds the receiver's rate: the given one first, then the others from
    // the fastest down. The link's baudRate() is the rate found. False at
    // once on a link that is not open.
    bool autoConnect(int baudRate);
    // Switches receiver and port to `rate`; true when the receiver answers
    // there. A link that cannot set its line's speed (a network adapter's)
    // is left as it is, and so is the receiver: false, nothing sent.
    bool resetBaudRate(int rate);
    bool detectReceiver();
    bool writeMessage(int number);
    // Reads until a sentence of `number` was recognised (true), the time-out
    // passed or stop() was called (false). The time-out is the receiver's to
    // answer: the time the bytes still on their way need at the line's rate
    // (what was written last, then the answer) comes on top of it.
    bool waitResponse(int number, int timeoutMs);

    // Takes bytes as they came off the line: appends them to what is pending
    // and hands every complete sentence to scanMessage, as a wait does.
    void scanReceived(const char *data, int length);

    // Makes a running wait return and sets the stop flag. Safe from any thread.
    void stop();
    bool stopRequested() const { return stop_.load(); }

    // Bytes sent and received on the line since the port was opened.
    std::uint64_t bytesSent() const { return bytesSent_; }
    std::uint64_t bytesReceived() const { return bytesReceived_; }

private:
    // The next complete sentence in pending_, or false.
    bool takeSentence(std::string &sentence);
    // Scans the complete sentences pending; stops after one of `number`
    // (true) and leaves the rest pending. LinkUnknown scans them all.
    bool scanPending(int number);

    ByteLink *link_ = nullptr;
    QString port_;
    LinkNotifier *notifier_ = nullptr;
    std::atomic<bool> stop_{false};
    std::string pending_;
    std::uint64_t bytesSent_ = 0;
    std::uint64_t bytesReceived_ = 0;
    // When the last byte written will have crossed the line.
    std::chrono::steady_clock::time_point lineFreeAt_{};
};

} // namespace rvf
