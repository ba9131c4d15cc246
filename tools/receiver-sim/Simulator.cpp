#include "Simulator.h"

#include "LineTime.h"
#include "WireText.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

using rvf::bytesOnLine;
using rvf::kBitsPerByte;
using rvf::lineTime;

namespace {

// Replies nobody reads fill the terminal; after this long they are let go,
// as a line without a listener loses them.
constexpr auto kStuckLimit = std::chrono::seconds(2);
// A program that connects, downloads or uploads gets the line to itself: the
// receiver's own output pauses from its first sentence until this long after
// its last (longer than any pause within a transfer).
constexpr auto kTransferHold = std::chrono::seconds(3);
// A flood waiting for the line's speed looks at it this often: a speed set on
// the terminal wakes nothing here.
constexpr auto kFloodRecheck = std::chrono::milliseconds(10);
// At the end, how long a reader still taking what is in the terminal may take.
constexpr auto kReaderFinish = std::chrono::seconds(2);

int rateOf(speed_t speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
    }
}

speed_t speedOf(int rate)
{
    switch (rate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B115200;
    }
}

std::string systemError(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void SentenceFramer::feed(std::string_view bytes, std::vector<std::string> &lines)
{
    for (char c : bytes) {
        if (c == '$') {
            // A new start abandons an unfinished sentence: its end was lost.
            current_.assign(1, c);
            inSentence_ = true;
            continue;
        }
        if (!inSentence_)
            continue;
        current_ += c;
        if (current_.size() > kMaxSentence) {
            reset();
            continue;
        }
        if (c == '\n') {
            current_.pop_back();
            if (!current_.empty() && current_.back() == '\r')
                current_.pop_back();
            lines.push_back(std::move(current_));
            reset();
        }
    }
}

void SentenceFramer::reset()
{
    current_.clear();
    inSentence_ = false;
}

Simulator::Simulator(Options options) : options_(std::move(options)), receiver_(options_) {}

Simulator::~Simulator()
{
    // The link goes with the terminal, unless another simulator has taken it over.
    if (linked_) {
        std::error_code ec;
        if (std::filesystem::read_symlink(options_.link, ec) == devicePath_)
            std::filesystem::remove(options_.link, ec);
    }
}

bool Simulator::makeLink(std::string &error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(options_.link, ec);
    if (fs::exists(status)) {
        if (!fs::is_symlink(status)) {
            error = options_.link + " is there and is no symbolic link; it is left as it is";
            return false;
        }
        fs::remove(options_.link, ec);
    }
    fs::create_symlink(devicePath_, options_.link, ec);
    if (ec) {
        error = "cannot make the link " + options_.link + ": " + ec.message();
        return false;
    }
    linked_ = true;
    return true;
}

bool Simulator::open(std::string &error)
{
    if (!options_.image.empty()) {
        std::ifstream in(options_.image, std::ios::binary);
        if (!in.is_open()) {
            error = "cannot open " + options_.image;
            return false;
        }
        // Read through the stream (not its buffer) so that a read error sets badbit instead of throwing.
        std::string image;
        char chunk[65536];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
            image.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (in.bad()) {
            error = "cannot read " + options_.image;
            return false;
        }
        std::string warning;
        if (!receiver_.serveImage(image, warning))
            std::cerr << "rvf-receiver-sim: warning: " << options_.image << " does not inspect (" << warning
                      << "); downloads find no image\n";
    }
    if (!options_.log.empty()) {
        log_.open(options_.log, std::ios::app | std::ios::binary);
        if (!log_) {
            error = "cannot open the log " + options_.log;
            return false;
        }
    }

    if (network())
        return listen(error);

    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        error = systemError("openpty");
        return false;
    }
    master_ = FileDescriptor(master);
    slave_ = FileDescriptor(slave);
    const char *name = ::ttyname(slave);
    if (!name) {
        error = systemError("ttyname");
        return false;
    }
    devicePath_ = name;
    if (!options_.link.empty() && !makeLink(error))
        return false;

    // Raw from the start: no echo of the replies back to the receiver and no
    // line editing, whoever opens the port first. The line starts at the
    // receiver's rate, so that a reader who sets no speed (cat, a terminal
    // program) hears the receiver; a client that sets another speed hears
    // nothing, as on a real line.
    termios tio{};
    if (::tcgetattr(slave, &tio) != 0) {
        error = systemError("tcgetattr");
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, speedOf(receiver_.rate()));
    ::cfsetospeed(&tio, speedOf(receiver_.rate()));
    if (::tcsetattr(slave, TCSANOW, &tio) != 0) {
        error = systemError("tcsetattr");
        return false;
    }
    const int flags = ::fcntl(master, F_GETFL);
    if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = systemError("fcntl");
        return false;
    }
    return true;
}

bool Simulator::listen(std::string &error)
{
    // The address as given, IPv4 or IPv6; the port the system gave when 0.
    sockaddr_storage address{};
    socklen_t length = 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
    if (::inet_pton(AF_INET, options_.listen.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(*options_.tcpPort));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, options_.listen.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(*options_.tcpPort));
        length = sizeof *v6;
    } else {
        error = "--listen " + options_.listen + ": not an IPv4 or IPv6 address";
        return false;
    }
    listener_ = FileDescriptor(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (listener_.get() < 0) {
        error = systemError("socket");
        return false;
    }
    const int on = 1;
    ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener_.get(), reinterpret_cast<sockaddr *>(&address), length) != 0) {
        error = systemError(("bind " + options_.listen + " port " + std::to_string(*options_.tcpPort)).c_str());
        return false;
    }
    if (::listen(listener_.get(), 8) != 0) {
        error = systemError("listen");
        return false;
    }
    if (::getsockname(listener_.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        error = systemError("getsockname");
        return false;
    }
    const int port = ntohs(address.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    const std::string host = address.ss_family == AF_INET ? options_.listen : "[" + options_.listen + "]";
    devicePath_ = "tcp://" + host + ":" + std::to_string(port);
    return true;
}

void Simulator::acceptClient()
{
    FileDescriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (client.get() < 0)
        return; // gone again before it was taken, or EAGAIN: the next wake tries again
    // Each answer goes out as it is written, as bytes leave a serial port.
    const int on = 1;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_ = std::move(client);
    inputLineFree_ = {};
    wireFree_ = Clock::now();
}

void Simulator::dropClient()
{
    client_ = FileDescriptor();
    incoming_.clear();
    delivered_ = 0;
    framer_.reset();
    queue_.clear();
    sent_ = 0;
    frontStart_.reset();
    blockedSince_.reset();
}

ssize_t Simulator::writeLine(const char *data, std::size_t length)
{
    // A client that has gone must not end this process with SIGPIPE.
    if (network())
        return ::send(client_.get(), data, length, MSG_NOSIGNAL);
    return ::write(master_.get(), data, length);
}

int Simulator::run(const volatile std::sig_atomic_t &stop, const sigset_t &waitMask)
{
    while (!stop) {
        emitIfDue(); // also schedules the first round before the first wait
        // The line, when there is one; the listener while nobody is served
        // (one client at a time: the next waits in the listener's queue).
        pollfd fds[2]{};
        nfds_t count = 0;
        if (lineFd() >= 0) {
            fds[count] = {lineFd(), POLLIN, 0};
            if (blockedSince_)
                fds[count].events |= POLLOUT;
            ++count;
        }
        const bool accepting = network() && client_.get() < 0;
        if (accepting)
            fds[count++] = {listener_.get(), POLLIN, 0};
        pollfd &pfd = fds[0];
        timespec timeout{};
        const auto wake = nextWake();
        if (wake) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*wake).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        }
        const int ready = ::ppoll(fds, count, wake ? &timeout : nullptr, &waitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::cerr << "rvf-receiver-sim: " << systemError("ppoll") << "\n";
            return 1;
        }
        if (accepting) {
            if (fds[count - 1].revents & POLLIN)
                acceptClient();
        } else if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) {
            readInput();
        }
        deliverInput();
        emitIfDue();
        pumpOutput();
    }
    letTheReaderFinish();
    return 0;
}

void Simulator::letTheReaderFinish()
{
    // When the terminal goes, its hang-up drops what the reader has not
    // taken yet, though it left the receiver whole: a reader that is taking
    // it is given the moment it needs (one that is not, none).
    const auto until = Clock::now() + kReaderFinish;
    int waiting = 0;
    while (::ioctl(slave_.get(), FIONREAD, &waiting) == 0 && waiting > 0 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int now = 0;
        if (::ioctl(slave_.get(), FIONREAD, &now) != 0 || now >= waiting)
            return;
    }
}

void Simulator::readInput()
{
    char buffer[4096];
    const ssize_t got = ::read(lineFd(), buffer, sizeof buffer);
    if (got <= 0) {
        // The client closed the connection, or it was reset.
        if (network() && (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)))
            dropClient();
        return; // EAGAIN or EINTR: try again on the next wake
    }
    const auto now = Clock::now();
    // The speed is looked at when the bytes arrive: sent at another speed
    // they are noise, and they spoil any sentence under way once they get
    // there, after what was sent before them.
    if (!lineAtRate()) {
        incoming_.push_back(Incoming{std::string(), now, 0});
        return;
    }
    Incoming in{std::string(buffer, static_cast<std::size_t>(got)), now, 0};
    if (options_.pace) {
        // The terminal hands over at once what a line carries one byte per
        // 10 bits, back to back with what is still on its way.
        in.start = std::max(now, inputLineFree_);
        in.rate = receiver_.rate();
        inputLineFree_ = in.start + lineTime(in.bytes.size(), in.rate);
    }
    incoming_.push_back(std::move(in));
}

void Simulator::deliverInput()
{
    const auto now = Clock::now();
    while (!incoming_.empty()) {
        const Incoming &front = incoming_.front();
        if (front.bytes.empty()) {
            framer_.reset();
            incoming_.pop_front();
            continue;
        }
        const std::size_t due =
            front.rate == 0
                ? front.bytes.size()
                : static_cast<std::size_t>(std::min<std::uint64_t>(front.bytes.size(), bytesOnLine(now - front.start, front.rate)));
        // Up to one line feed at a time, so that each sentence is answered
        // from the moment its own last byte arrived.
        while (delivered_ < due) {
            const std::size_t lf = front.bytes.find('\n', delivered_);
            const std::size_t upTo = lf < due ? lf + 1 : due;
            std::vector<std::string> lines;
            framer_.feed(std::string_view(front.bytes).substr(delivered_, upTo - delivered_), lines);
            delivered_ = upTo;
            const auto arrived = front.rate == 0 ? now : front.start + lineTime(upTo, front.rate);
            for (const std::string &line : lines) {
                logLine('<', line);
                std::vector<Reply> replies = receiver_.handleLine(line, momentAt(arrived));
                switch (receiver_.lastLineKind()) {
                case Receiver::LineKind::Transfer:
                    holdOutput(arrived);
                    break;
                case Receiver::LineKind::TransferEnd:
                    heldUntil_ = arrived; // the upload is over: the next round goes out
                    break;
                case Receiver::LineKind::Other:
                    break;
                }
                for (Reply &reply : replies)
                    send(std::move(reply), arrived);
            }
        }
        if (delivered_ < front.bytes.size())
            return;
        incoming_.pop_front();
        delivered_ = 0;
    }
}

bool Simulator::lineAtRate() const
{
    // Behind an adapter there is no speed to compare: a client is heard.
    if (network())
        return client_.get() >= 0;
    termios tio{};
    return ::tcgetattr(master_.get(), &tio) == 0 && rateOf(::cfgetospeed(&tio)) == receiver_.rate();
}

void Simulator::send(Reply reply, Clock::time_point answers, bool emitted)
{
    logLine('>', reply.logText);
    Pending pending{std::move(reply.bytes), reply.rateAfter, answers, emitted};
    if (emitted) {
        queue_.push_back(std::move(pending));
        return;
    }
    // An answer goes out right after the sentence on the wire, before the
    // rest of the receiver's own output.
    auto at = queue_.begin();
    if (at != queue_.end() && (sent_ > 0 || frontStart_))
        ++at;
    while (at != queue_.end() && !at->emitted)
        ++at;
    queue_.insert(at, std::move(pending));
}

void Simulator::holdOutput(Clock::time_point from)
{
    heldUntil_ = std::max(heldUntil_, from + kTransferHold);
    // What of its own output has not begun is dropped, not sent later.
    const bool frontStarted = sent_ > 0 || frontStart_.has_value();
    std::deque<Pending> kept;
    for (std::size_t i = 0; i < queue_.size(); ++i)
        if (!queue_[i].emitted || (i == 0 && frontStarted))
            kept.push_back(std::move(queue_[i]));
    queue_ = std::move(kept);
}

Moment Simulator::momentAt(Clock::time_point at) const
{
    using namespace std::chrono;
    // To the millisecond: a round due on the second says so, not 0.999999.
    const auto utc = round<milliseconds>(system_clock::now().time_since_epoch() + (at - Clock::now()));
    const double ofDay = static_cast<double>(utc.count() % 86'400'000LL) / 1e3;
    const double hours = std::floor(ofDay / 3600.0);
    const double minutes = std::floor((ofDay - hours * 3600.0) / 60.0);
    const double seconds = ofDay - hours * 3600.0 - minutes * 60.0;
    return Moment{duration<double>(at - started_).count(), hours * 10000.0 + minutes * 100.0 + seconds};
}

void Simulator::scheduleTick()
{
    // Rounds start on whole periods of the clock (at 1 Hz, on the second),
    // as a receiver's output follows its fixes.
    using namespace std::chrono;
    const auto period = duration_cast<nanoseconds>(duration<double>(1.0 / options_.rate));
    const auto utc = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
    nextTick_ = Clock::now() + (period - utc % period);
}

void Simulator::emitIfDue()
{
    if (!receiver_.emitsOutput() || (!options_.flood && options_.rate <= 0.0)) {
        nextTick_.reset();
        return;
    }
    if (options_.flood) {
        floodIfFree();
        return;
    }
    if (!nextTick_)
        scheduleTick();
    const auto now = Clock::now();
    if (now < *nextTick_)
        return;
    const auto tick = *nextTick_;
    scheduleTick();
    // A round is left out while a transfer holds the line, while the line
    // runs at another speed, and while the last round is still being sent
    // (the line is too slow for the rate).
    if (now < heldUntil_ || !lineAtRate())
        return;
    for (const Pending &pending : queue_)
        if (pending.emitted)
            return;
    for (Reply &reply : receiver_.outputRound(momentAt(tick)))
        send(std::move(reply), tick, true);
}

void Simulator::floodIfFree()
{
    // The next round is queued as soon as the last sentence of the one before
    // has begun on the line, so that the line never waits for the receiver.
    const bool frontStarted = sent_ > 0 || frontStart_.has_value();
    for (std::size_t i = frontStarted ? 1 : 0; i < queue_.size(); ++i)
        if (queue_[i].emitted) {
            nextTick_.reset();
            return;
        }
    const auto now = Clock::now();
    if (now < heldUntil_ || !lineAtRate()) {
        nextTick_ = std::max(now + kFloodRecheck, heldUntil_);
        return;
    }
    nextTick_.reset();
    for (Reply &reply : receiver_.outputRound(momentAt(now)))
        send(std::move(reply), now, true);
}

void Simulator::pumpOutput()
{
    bool flushed = false;
    while (!queue_.empty()) {
        const Pending &front = queue_.front();
        const auto now = Clock::now();
        std::size_t allowed = front.bytes.size() - sent_;
        if (options_.pace) {
            // From the moment the query had arrived (the receiver answers at
            // once; this process waking late is no part of the line), back to
            // back with the previous reply if that one is still on the wire.
            if (!frontStart_)
                frontStart_ = std::max(front.answers, wireFree_);
            const std::size_t due = static_cast<std::size_t>(
                std::min<std::uint64_t>(front.bytes.size(), bytesOnLine(now - *frontStart_, receiver_.rate())));
            allowed = due > sent_ ? due - sent_ : 0;
            if (allowed == 0)
                return;
        }
        if (lineFd() < 0)
            return;
        const ssize_t written = writeLine(front.bytes.data() + sent_, allowed);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (front.emitted && !flushed && !options_.flood && !network()) {
                    // Nobody has read the line for a long while: what piled
                    // up is let go, as a line without a listener loses it, so
                    // that whoever opens the port next hears whole sentences
                    // of the present. This sentence starts again.
                    ::tcflush(slave_.get(), TCIFLUSH);
                    flushed = true;
                    sent_ = 0;
                    frontStart_.reset();
                    continue;
                }
                if (!blockedSince_)
                    blockedSince_ = now;
                else if (now - *blockedSince_ >= kStuckLimit)
                    dropOutput();
                return;
            }
            if (network()) {
                dropClient(); // gone while it was being answered
                return;
            }
            std::cerr << "rvf-receiver-sim: " << systemError("write") << "\n";
            dropOutput();
            return;
        }
        blockedSince_.reset();
        sent_ += static_cast<std::size_t>(written);
        if (sent_ == front.bytes.size())
            finishFront();
    }
}

void Simulator::finishFront()
{
    const Pending &front = queue_.front();
    ++(front.emitted ? sentOutput_ : sentAnswers_);
    if (options_.pace && frontStart_) {
        wireFree_ = *frontStart_ + lineTime(front.bytes.size(), receiver_.rate());
    } else {
        wireFree_ = Clock::now();
    }
    if (front.rateAfter) {
        // The acknowledgment has to be out before the receiver changes its speed.
        if (!network())
            ::tcdrain(master_.get());
        receiver_.setRate(*front.rateAfter);
    }
    queue_.pop_front();
    sent_ = 0;
    frontStart_.reset();
}

void Simulator::dropOutput()
{
    std::size_t bytes = 0;
    while (!queue_.empty()) {
        bytes += queue_.front().bytes.size() - sent_;
        sent_ = 0;
        if (queue_.front().rateAfter)
            receiver_.setRate(*queue_.front().rateAfter);
        queue_.pop_front();
    }
    frontStart_.reset();
    blockedSince_.reset();
    wireFree_ = Clock::now();
    std::cerr << "rvf-receiver-sim: nobody reads the line; " << bytes << " bytes not sent\n";
}

std::optional<Simulator::Clock::duration> Simulator::nextWake() const
{
    const auto now = Clock::now();
    std::optional<Clock::time_point> at;
    const auto earliest = [&at](Clock::time_point t) {
        if (!at || t < *at)
            at = t;
    };
    if (!incoming_.empty()) {
        // Only a line feed can complete a sentence: wake when the next one has
        // crossed the line, or at the end of these bytes to go on to the next.
        const Incoming &front = incoming_.front();
        if (front.rate == 0) {
            earliest(now);
        } else {
            const std::size_t lf = front.bytes.find('\n', delivered_);
            const std::size_t upTo = lf == std::string::npos ? front.bytes.size() : lf + 1;
            earliest(front.start + lineTime(upTo, front.rate));
        }
    }
    if (nextTick_)
        earliest(*nextTick_);
    if (!queue_.empty()) {
        if (blockedSince_) {
            earliest(*blockedSince_ + kStuckLimit);
        } else if (!options_.pace || !frontStart_) {
            earliest(now);
        } else {
            // Wake when the next small chunk (about a millisecond of line
            // time) has left; the schedule is counted from the start of the
            // reply, so the total time stays exact however late each wake is.
            const int rate = receiver_.rate();
            const std::size_t chunk = static_cast<std::size_t>(std::max<std::int64_t>(1, rate / kBitsPerByte / 1000));
            const std::size_t target = std::min(queue_.front().bytes.size(), sent_ + chunk);
            earliest(*frontStart_ + lineTime(target, rate));
        }
    }
    if (!at)
        return std::nullopt;
    return std::max(Clock::duration::zero(), *at - now);
}

void Simulator::logLine(char direction, std::string_view text)
{
    if (!log_.is_open())
        return;
    log_ << direction << ' ' << text << '\n';
    log_.flush();
}

} // namespace sim
