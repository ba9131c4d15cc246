#pragma once
// The most recently used project files, most recent first, kept in the user's
// settings under "Recent File List" as "1." to "5.".

#include <QSettings>
#include <QString>
#include <QStringList>

namespace rvf {

class RecentProjects {
public:
    static constexpr int kMaxEntries = 5;
    static constexpr int kDisplayLength = 30;

    void load(QSettings &settings);
    void save(QSettings &settings) const;

    // Puts the path first, dropping an older entry for the same file and the
    // fifth entry when the list is full.
    void add(const QString &path);

    const QStringList &paths() const { return paths_; }
    bool isEmpty() const { return paths_.isEmpty(); }

    // The menu text of entry `index`: its number from 1 as the mnemonic, then
    // the path shortened to at most 30 characters, any "&" in it doubled so
    // that the menu shows it rather than taking it for a mnemonic.
    QString displayText(int index) const;
    static QString shortened(const QString &path, int maxLength = kDisplayLength);

private:
    QStringList paths_;
};

} // namespace rvf
