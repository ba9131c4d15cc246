/*
 * Converts between the stored path form, which uses backslashes and is relative to a project
 * folder, and paths this platform can open. relativePath and titlesFilePath produce stored forms,
 * absolutePath and resolvePath go the other way, and displayPath is only for showing. Apart from
 * resolvePath, everything here is string work that never touches the file system.
 */
#include "PathRules.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace rvf {

PathCase nativePathCase()
{
#ifdef Q_OS_WIN
    return PathCase::Insensitive;
#else
    return PathCase::Sensitive;
#endif
}

QString absolutePath(const QString &dir, const QString &name)
{
    // A second character ":" marks a drive-letter path. No separator is added between dir and
    // name, so dir must end with one.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return name;
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return dir + name;
}

namespace {

// Both separators become backslashes and doubled ones collapse, so "c:/a//b" and "C:\a\b" compare
// equal when case is ignored.
QString normalised(QString path, PathCase pathCase)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (pathCase == PathCase::Insensitive)
        path = path.toLower();
    while (path.contains(QLatin1String("\\\\")))
        path.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return path;
}

} // namespace

QString relativePath(const QString &baseIn, const QString &targetIn, PathCase pathCase)
{
    if (targetIn.isEmpty())
        return QString();
    if (baseIn.isEmpty())
        return targetIn;
    QString base = normalised(baseIn, pathCase);
    QString target = normalised(targetIn, pathCase);
    // Differing first characters mean different drives, and the normalised target is returned
    // whole.
    if (base.at(0) != target.at(0))
        return target; // another drive
    if (!base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('\\');

    const qsizetype shorter = std::min(base.size(), target.size());
    qsizetype lastSeparator = -1;
    // lastSeparator tracks the last backslash of the common prefix. At the first mismatch, each
    // separator left in the base stands for one "..": base "c:\a\b\" and target "c:\a\c\x" differ
    // at index 5, leaving "b\" and "c\x", so the result is "..\c\x".
    for (qsizetype i = 0; i < shorter; ++i) {
        if (base.at(i) != target.at(i)) {
            const QString baseRest = base.mid(lastSeparator + 1);
            const QString targetRest = target.mid(lastSeparator + 1);
            return QStringLiteral("..\\").repeated(baseRest.count(QLatin1Char('\\'))) + targetRest;
        }
        if (base.at(i) == QLatin1Char('\\'))
            lastSeparator = i;
    }
    // With no mismatch the target lies below the base: base "c:\proj\" and target
    // "c:\proj\data\r.rdf" give "data\r.rdf".
    return target.mid(base.size());
}

QString directoryOf(const QString &path)
{
    const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return at < 0 ? QString() : path.left(at + 1);
}

QString fileTitle(const QString &path)
{
    const QString name = path.mid(directoryOf(path).size());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString withDefaultExtension(const QString &path, const QString &extension)
{
    const QString name = path.mid(directoryOf(path).size());
    // A dot only at index 0, as in ".profile", does not count as an extension. A path ending in a
    // separator is returned unchanged.
    if (name.isEmpty() || name.lastIndexOf(QLatin1Char('.')) > 0)
        return path;
    return path + QLatin1Char('.') + extension;
}

QString titlesFilePath(const QString &dataFilePath)
{
    // Beside the data file, whatever dots its folders' names hold; a data
    // file name without a "." has the titles file ".kel" in its folder.
    const QString folder = directoryOf(dataFilePath);
    const QString name = dataFilePath.mid(folder.size());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return folder + (dot < 0 ? QString() : name.left(dot)) + QLatin1String(".kel");
}

QString resolvePath(const QString &path)
{
#ifdef Q_OS_WIN
    return path;
#else
    QString unixPath = path;
    unixPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes become slashes first. A path that exists as written, or an empty one, needs no
    // lookup.
    if (unixPath.isEmpty() || QFileInfo::exists(unixPath))
        return unixPath;

    // Look for each component as written, else without regard to case.
    const bool absolute = unixPath.startsWith(QLatin1Char('/'));
    const QStringList parts = unixPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved = absolute ? QStringLiteral("/") : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        const QString directory = resolved.isEmpty() ? QStringLiteral(".") : resolved;
        QString chosen = part;
        // Each component is taken as written when it exists; otherwise the first entry of its
        // directory that matches it ignoring case is used. With no match the component stays as
        // written.
        if (!QFileInfo::exists(QDir(directory).filePath(part))) {
            const QStringList entries =
                QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    chosen = entry;
                    break;
                }
            }
        }
        if (!resolved.isEmpty() && !resolved.endsWith(QLatin1Char('/')))
            resolved += QLatin1Char('/');
        resolved += chosen;
    }
    // If the case-corrected path does not exist either, the slash form is returned as written.
    return QFileInfo::exists(resolved) ? resolved : unixPath;
#endif
}

QString displayPath(const QString &path)
{
    QString shown = path;
    const QChar native = QDir::separator();
    shown.replace(native == QLatin1Char('/') ? QLatin1Char('\\') : QLatin1Char('/'), native);
    return shown;
}

} // namespace rvf
