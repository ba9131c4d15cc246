#pragma once
// The folder the file choosers start in when no project is open: the folder of
// the file chosen last, kept in the user's settings under "File Choosers" as
// "Folder", so that it holds from one run to the next.

#include <QSettings>
#include <QString>

namespace rvf {

class ChooserFolder {
public:
    void load(QSettings &settings);
    void save(QSettings &settings) const;

    // The folder of the file chosen last; empty before any.
    const QString &lastUsed() const { return lastUsed_; }
    // A file was chosen: its folder is the one used last.
    void remember(const QString &chosenFile);

private:
    QString lastUsed_;
};

} // namespace rvf
