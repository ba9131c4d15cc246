#include "FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rvf {

namespace {

void say(std::string *why, std::string text)
{
    if (why)
        *why = std::move(text);
}

std::string kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a directory";
    if (S_ISFIFO(mode))
        return "it is a FIFO";
    if (S_ISSOCK(mode))
        return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device";
    return "it is not a regular file";
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

} // namespace

int openRegularFile(const std::string &path, std::string *why)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        say(why, "No such file or directory");
        return -1;
    }
    // Non-blocking, so that opening a FIFO without a writer returns at once;
    // it is refused below like every other file that is not a regular one.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        say(why, std::strerror(errno));
        return -1;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        say(why, std::strerror(errno));
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        say(why, kindOf(info.st_mode));
        return -1;
    }
    return fd.release();
}

std::optional<std::string> readWholeFile(const std::string &path, std::string *why, std::size_t limit)
{
    Descriptor fd(openRegularFile(path, why));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        say(why, std::strerror(errno));
        return std::nullopt;
    }
    const auto tooLarge = [&] {
        const bool megabytes = limit >= (std::size_t{1} << 20) && limit % (std::size_t{1} << 20) == 0;
        say(why, "it is larger than " + (megabytes ? std::to_string(limit >> 20) + " MB" : std::to_string(limit) + " bytes"));
        return std::nullopt;
    };
    if (info.st_size > 0 && static_cast<unsigned long long>(info.st_size) > limit)
        return tooLarge();

    // The reported size is a first guess (files in /proc say 0, a file may
    // grow while it is read); the loop reads to the real end, one byte past
    // the limit at most.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > limit)
                return tooLarge();
            bytes.resize(std::min(limit + 1, bytes.size() * 2 + 65536));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            say(why, std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    if (used > limit)
        return tooLarge();
    bytes.resize(used);
    return bytes;
}

std::string directoryPart(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::optional<std::string> writeTargetFault(const std::string &path)
{
    if (path.empty())
        return "the path is empty";
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return kindOf(info.st_mode);
        return std::nullopt;
    }
    // A new file. Through a dangling symbolic link it is created where the
    // link points, so that is the directory that has to exist.
    std::string target = path;
    char link[4096];
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof link) {
        const std::string pointed(link, static_cast<std::size_t>(length));
        target = pointed.front() == '/' ? pointed : directoryPart(path) + '/' + pointed;
    }
    const std::string directory = directoryPart(target);
    if (::stat(directory.c_str(), &info) != 0)
        return "the directory " + directory + " does not exist";
    if (!S_ISDIR(info.st_mode))
        return directory + " is not a directory";
    return std::nullopt;
}

} // namespace rvf
