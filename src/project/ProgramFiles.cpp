/*
 * Picks the folder that the transfers use as their program folder, one that holds every file named
 * by transferFileNames. The four-argument transferFilesDir keeps programDir when it holds all the
 * files and can be written to. Otherwise it takes programDir, or else the first data folder
 * holding them all, as the source and copies it into workDir with copyAll. It falls back to the
 * source when workDir is empty or the copy fails. The argument-free form builds these folders from
 * the running program's path and the standard locations.
 */
#include "ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>

namespace rvf {

namespace {

const QString kDataFolder = QStringLiteral("rvf-utility");

// True only when dir is non-empty and each name in it is a regular file; an empty dir would make
// QDir name the current folder.
bool holdsAll(const QString &dir)
{
    if (dir.isEmpty())
        return false;
    for (const QString &name : transferFileNames())
        if (!QFileInfo(QDir(dir).filePath(name)).isFile())
            return false;
    return true;
}

// Returns nullopt when the file cannot be opened, so a missing target never compares equal to a
// source file that is empty.
std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Copies the files of `from` into `to` unless `to` already has the same
// bytes; each copy replaces its target whole, so that a second copy of the
// program starting at the same moment never reads half a file.
bool copyAll(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString &name : transferFileNames()) {
        const auto wanted = readAll(QDir(from).filePath(name));
        if (!wanted)
            return false;
        const QString target = QDir(to).filePath(name);
        // A target that cannot be read gives nullopt, which differs from wanted, so it is written.
        if (readAll(target) == wanted)
            continue;
        QSaveFile out(target);
        // The target is replaced only by a successful commit; a short write or a failed commit
        // stops at once, and files copied earlier stay as they are.
        if (!out.open(QIODevice::WriteOnly) || out.write(*wanted) != wanted->size() || !out.commit())
            return false;
    }
    return true;
}

} // namespace

QStringList transferFileNames() { return {QStringLiteral("Fld_usd.bin"), QStringLiteral("tmp_image.bin")}; }

QString transferFilesDir(const QString &programDir, const QStringList &dataDirs, const QString &workDir)
{
    const bool beside = holdsAll(programDir);
    if (beside && QFileInfo(programDir).isWritable())
        return programDir;
    // A programDir that holds the files but is read-only is used as the source ahead of any data
    // folder.
    QString source = beside ? programDir : QString();
    for (const QString &dir : dataDirs) {
        if (!source.isEmpty())
            break;
        if (holdsAll(dir))
            source = dir;
    }
    if (source.isEmpty())
        return programDir;
    // Example: a read-only programDir with both files and a writable workDir returns workDir; when
    // the copy fails it returns programDir.
    if (workDir.isEmpty() || !copyAll(source, workDir))
        return source;
    return workDir;
}

QString transferFilesDir()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // The ../share folder comes first in dataDirs, so it wins over the system data folders.
    QStringList dataDirs{QDir::cleanPath(programDir + QStringLiteral("/../share/") + kDataFolder)};
    dataDirs += QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, kDataFolder,
                                          QStandardPaths::LocateDirectory);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // An empty cache location passes an empty workDir, so the source folder is handed out
    // directly.
    return transferFilesDir(programDir, dataDirs, cache.isEmpty() ? QString() : cache + QLatin1Char('/') + kDataFolder);
}

} // namespace rvf
