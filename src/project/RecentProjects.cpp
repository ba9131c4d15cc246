/*
 * Keeps the recently used project paths, newest first, at most kMaxEntries. load and save move the
 * list to and from numbered keys in one QSettings group; add puts a path first and drops earlier
 * entries for the same file under the platform's path case rule; displayText makes a menu label
 * from a shortened path.
 */
#include "RecentProjects.h"

#include "PathRules.h"

namespace rvf {

namespace {
const QString kSection = QStringLiteral("Recent File List");

bool sameFile(const QString &a, const QString &b)
{
    return a.compare(b, nativePathCase() == PathCase::Insensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}
} // namespace

void RecentProjects::load(QSettings &settings)
{
    paths_.clear();
    settings.beginGroup(kSection);
    for (int i = 1; i <= kMaxEntries; ++i) {
        // Keys run "1." to "kMaxEntries."; empty or missing ones are skipped, so gaps close up.
        const QString path = settings.value(QStringLiteral("%1.").arg(i)).toString();
        if (!path.isEmpty())
            paths_.append(path);
    }
    settings.endGroup();
}

void RecentProjects::save(QSettings &settings) const
{
    settings.beginGroup(kSection);
    for (int i = 1; i <= kMaxEntries; ++i) {
        const QString key = QStringLiteral("%1.").arg(i);
        // Keys beyond the list are removed, so a shorter list leaves none behind.
        if (i <= paths_.size())
            settings.setValue(key, paths_.at(i - 1));
        else
            settings.remove(key);
    }
    settings.endGroup();
}

void RecentProjects::add(const QString &path)
{
    if (path.isEmpty())
        return;
    for (qsizetype i = paths_.size() - 1; i >= 0; --i)
        if (sameFile(paths_.at(i), path))
            paths_.removeAt(i);
    paths_.prepend(path);
    while (paths_.size() > kMaxEntries)
        paths_.removeLast();
}

QString RecentProjects::displayText(int index) const
{
    QString path = shortened(paths_.value(index));
    // Doubled ampersands show literally in a menu, while "&N" makes digit N the shortcut.
    path.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QStringLiteral("&%1 %2").arg(index + 1).arg(path);
}

QString RecentProjects::shortened(const QString &path, int maxLength)
{
    if (path.size() <= maxLength)
        return path;
    // Keep the root and the file name; drop directories from the front of the
    // rest until it fits, marking the gap with "...".
    const QString directory = directoryOf(path);
    const QString name = path.mid(directory.size());
    const QChar separator = directory.isEmpty() ? QLatin1Char('/') : directory.back();
    qsizetype rootEnd = 0;
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        rootEnd = 1;
    else if (path.size() > 2 && path.at(1) == QLatin1Char(':'))
        rootEnd = (path.at(2) == QLatin1Char('\\') || path.at(2) == QLatin1Char('/')) ? 3 : 2;
    const QString root = path.left(rootEnd);
    QString middle = directory.mid(rootEnd);
    while (!middle.isEmpty()) {
        // Each pass drops middle's leading directory up to its first slash or backslash and tries
        // root, "...", separator, the rest and the name; if none fits, the bare name, cut to
        // maxLength - 3 with "..." when too long.
        const qsizetype cut = [&] {
            const qsizetype a = middle.indexOf(QLatin1Char('\\'));
            const qsizetype b = middle.indexOf(QLatin1Char('/'));
            if (a < 0)
                return b;
            if (b < 0)
                return a;
            return std::min(a, b);
        }();
        middle = cut < 0 ? QString() : middle.mid(cut + 1);
        const QString candidate = root + QLatin1String("...") + separator + middle + name;
        if (candidate.size() <= maxLength)
            return candidate;
    }
    if (name.size() <= maxLength)
        return name;
    return name.left(maxLength - 3) + QLatin1String("...");
}

} // namespace rvf
