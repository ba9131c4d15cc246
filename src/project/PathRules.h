#pragma once
// Paths as project files store them. Project files are exchanged with
// Windows installations, so a stored path uses "\" and is relative to the
// project directory (or absolute with a drive letter). On a case-sensitive
// file system the same stored forms keep working: both separators are
// accepted, "/" starts an absolute path, and a path not found as written is
// looked up component by component without regard to case.

#include <QString>

namespace rvf {

enum class PathCase { Insensitive, Sensitive };

// How this platform's file system compares names.
PathCase nativePathCase();

// `name` when it is absolute (a drive letter, or a leading "/"), else `dir`
// followed by `name`. ".." segments are left to the file system.
QString absolutePath(const QString &dir, const QString &name);

// `target` relative to the directory `base`, with "\" as separator. With
// PathCase::Insensitive the result is in lower case, as on Windows; with
// Sensitive the case of the names is kept.
QString relativePath(const QString &base, const QString &target, PathCase pathCase = nativePathCase());

// `path` up to and including its last separator ("\" or "/"); empty when it has none.
QString directoryOf(const QString &path);

// The file name without directory and extension.
QString fileTitle(const QString &path);

// `path` with "." and `extension` added when its file name has no extension
// (no "." after its first character); otherwise `path` unchanged.
QString withDefaultExtension(const QString &path, const QString &extension);

// The titles file beside a data file: the data file's folder and name up to
// the name's last "." followed by ".kel" (the folder and ".kel" when the name
// has no ".").
QString titlesFilePath(const QString &dataFilePath);

// The path to hand to the file system for a stored or composed path.
QString resolvePath(const QString &path);

// A path as the user is shown it: with the platform's separator wherever the
// stored form has "\" or "/" ("..\data\r.rdf" reads "../data/r.rdf" on Linux).
// Only for showing; the project file keeps what it stores.
QString displayPath(const QString &path);

} // namespace rvf
