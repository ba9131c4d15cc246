#pragma once
// The receiver on a pseudo-terminal, or behind a serial-to-network adapter
// on a TCP port (one client at a time; the connection has no speed, so the
// receiver always understands it): reads what the other side sends (on a
// terminal only while the speed it set equals the receiver's rate), frames it into
// sentences, and sends the receiver's answers; while the line runs at its
// rate it also sends the stored output messages, a round every period. Asked
// to pace, it behaves like a line at the wire speed in both directions: a
// received byte reaches the receiver only once it could have crossed the
// line, and what it sends leaves no faster than the line carries it.

#include "Options.h"
#include "Receiver.h"
#include "StoredMessages.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/types.h>

namespace sim {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor();
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// Cuts the incoming byte stream into sentences: bytes before "$" are skipped,
// a sentence ends at LF, and one longer than 1024 bytes is thrown away.
class SentenceFramer {
public:
    // Appends each complete sentence (from "$", without its CR LF) to `lines`.
    void feed(std::string_view bytes, std::vector<std::string> &lines);
    void reset();

private:
    std::string current_;
    bool inSentence_ = false;
};

class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Creates the pseudo-terminal (or the listening socket), loads the image
    // and opens the log. Returns false and the reason on failure.
    bool open(std::string &error);
    // The terminal's device, or tcp://ADDRESS:PORT where it listens.
    const std::string &devicePath() const { return devicePath_; }

    // Serves until `stop` is set; signals are let through only while waiting
    // (`waitMask`). Returns the exit status.
    int run(const volatile std::sig_atomic_t &stop, const sigset_t &waitMask);

    // Sentences written whole to the terminal: the receiver's own output,
    // and the answers to what it received.
    std::uint64_t sentOutput() const { return sentOutput_; }
    std::uint64_t sentAnswers() const { return sentAnswers_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        std::string bytes;
        std::optional<int> rateAfter;
        // When the sentence it answers had crossed the line: the reply may
        // start on the line from then on, however late this process got to it.
        // For the receiver's own output, when its round began.
        Clock::time_point answers;
        bool emitted = false; // the receiver's own output, not an answer
    };
    // Bytes the other side wrote, on their way to the receiver.
    struct Incoming {
        std::string bytes;      // empty: bytes at a wrong speed, noise that spoils a sentence under way
        Clock::time_point start; // when the first bit of the first byte began on the line
        int rate = 0;            // the line's rate meanwhile; 0: not paced, there at once
    };

    bool network() const { return options_.tcpPort.has_value(); }
    bool listen(std::string &error);
    void acceptClient();
    // The client has gone: what was under way with it is dropped.
    void dropClient();
    // Where the line's bytes come and go: the terminal, or the client (none: -1).
    int lineFd() const { return network() ? client_.get() : master_.get(); }
    ssize_t writeLine(const char *data, std::size_t length);

    void readInput();
    void deliverInput();
    void send(Reply reply, Clock::time_point answers, bool emitted = false);
    void holdOutput(Clock::time_point from);
    bool makeLink(std::string &error);
    void letTheReaderFinish();
    void emitIfDue();
    void floodIfFree();
    void scheduleTick();
    bool lineAtRate() const;
    Moment momentAt(Clock::time_point at) const;
    void pumpOutput();
    void finishFront();
    void dropOutput();
    std::optional<Clock::duration> nextWake() const;
    void logLine(char direction, std::string_view text);

    Options options_;
    Receiver receiver_;
    FileDescriptor master_;
    FileDescriptor slave_; // held so that the line stays up between clients
    FileDescriptor listener_; // --tcp
    FileDescriptor client_;   // the one client served
    std::string devicePath_;
    bool linked_ = false;
    std::ofstream log_;
    SentenceFramer framer_;

    std::deque<Incoming> incoming_;
    std::size_t delivered_ = 0;        // bytes of incoming_.front() handed to the framer
    Clock::time_point inputLineFree_{}; // when the last byte received has crossed the line

    std::deque<Pending> queue_;
    std::size_t sent_ = 0;                      // bytes of queue_.front() written
    std::optional<Clock::time_point> frontStart_; // when that reply began on the wire
    Clock::time_point wireFree_{};               // when the last byte written has left
    std::optional<Clock::time_point> blockedSince_;

    // The receiver's own output.
    Clock::time_point started_ = Clock::now();
    std::optional<Clock::time_point> nextTick_;
    Clock::time_point heldUntil_{}; // no output of its own while a transfer talks to it
    std::uint64_t sentOutput_ = 0;
    std::uint64_t sentAnswers_ = 0;
};

} // namespace sim
