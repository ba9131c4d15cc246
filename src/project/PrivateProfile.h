#pragma once
// The project file: an INI file read and written the way the platform's
// private-profile functions do it. Sections and keys match without regard to
// case; writing an entry changes only that entry's line (or adds it) and
// keeps every other byte of the file as it was.

#include <QByteArray>
#include <QString>
#include <optional>

namespace rvf {

class PrivateProfile {
public:
    // The value of section/key, surrounding blanks (and one pair of enclosing
    // quotes) removed; nullopt when the file, section or key is missing.
    static std::optional<QByteArray> read(const QString &path, const QByteArray &section, const QByteArray &key);

    // Sets section/key to value, creating the file, the section or the key as
    // needed (a new section is appended at the end). The file is replaced
    // atomically; false when it could not be written.
    static bool write(const QString &path, const QByteArray &section, const QByteArray &key, const QByteArray &value);

    // The same two operations on the file's bytes.
    static std::optional<QByteArray> readFrom(const QByteArray &bytes, const QByteArray &section, const QByteArray &key);
    static QByteArray writeTo(const QByteArray &bytes, const QByteArray &section, const QByteArray &key,
                              const QByteArray &value);
};

} // namespace rvf
