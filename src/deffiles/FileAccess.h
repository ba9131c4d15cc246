#pragma once
// The one way the program reads a whole file that a user or a project file
// names, and the one check before it replaces one. Paths are the bytes the
// file system uses.

#include <cstddef>
#include <optional>
#include <string>

namespace rvf {

// No definition file, project file or image comes anywhere near this; the
// largest real data catalogue is well under a megabyte. Anything larger is
// refused before it is read, so a wrong path cannot exhaust memory.
inline constexpr std::size_t kMaxInputFileSize = std::size_t{256} << 20;

// The whole content of a regular file. Refused, with the reason in `why`
// when given: a path that does not exist or cannot be opened, anything that
// is not a regular file (directory, FIFO, socket, device; opened without
// blocking, so a FIFO never hangs), and a file of more than `limit` bytes.
// The size the file system reports only guides the first allocation; the
// limit holds for what is really read.
std::optional<std::string> readWholeFile(const std::string &path, std::string *why = nullptr,
                                         std::size_t limit = kMaxInputFileSize);

// Opens a regular file for reading in pieces, refused as readWholeFile
// refuses (without the size limit); -1 and the reason otherwise. The caller
// closes the descriptor.
int openRegularFile(const std::string &path, std::string *why = nullptr);

// Why `path` cannot be replaced by a new regular file, or nullopt when it
// can be tried: it exists and is not a regular file (a directory, FIFO or
// device: replacing one would destroy it), or its directory does not exist
// or is not a directory. A write may still fail for other reasons
// (permissions, a full disk); the writer reports those.
std::optional<std::string> writeTargetFault(const std::string &path);

// The directory part of a path ("." when it has none).
std::string directoryPart(const std::string &path);

} // namespace rvf
