#pragma once
// The one way the program replaces a file as a whole: atomically (QSaveFile),
// unbuffered, and never over something that is not a regular file.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

class QSaveFile;

namespace rvf {

// Opens `file` for writing. Unbuffered, because a buffered QSaveFile takes a
// short write at commit time (full disk, file size limit) for success. A
// target that is a directory, FIFO or device is refused before anything is
// created: QSaveFile would put a regular file in its place. Returns the
// reason on failure.
std::optional<QString> openForReplacing(QSaveFile &file);

// Writes `bytes` as the new content of `path`; on any failure the old file
// stays as it was and the reason is returned.
std::optional<QString> replaceFile(const QString &path, std::string_view bytes);

// The whole content of the file at `path` (readWholeFile); the reason in
// `why` when it cannot be read.
std::optional<std::string> readInputFile(const QString &path, QString *why = nullptr);

} // namespace rvf
