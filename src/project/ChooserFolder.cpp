/*
 * Keeps the folder of the file chosen last and loads and saves it through QSettings.
 */
#include "ChooserFolder.h"

#include <QFileInfo>

namespace rvf {

namespace {
const QString kSection = QStringLiteral("File Choosers");
const QString kFolder = QStringLiteral("Folder");
} // namespace

void ChooserFolder::load(QSettings &settings)
{
    settings.beginGroup(kSection);
    lastUsed_ = settings.value(kFolder).toString();
    settings.endGroup();
}

void ChooserFolder::save(QSettings &settings) const
{
    // An empty folder is not written, so a folder stored by an earlier run stays in the settings.
    if (lastUsed_.isEmpty())
        return;
    settings.beginGroup(kSection);
    settings.setValue(kFolder, lastUsed_);
    settings.endGroup();
}

void ChooserFolder::remember(const QString &chosenFile)
{
    if (!chosenFile.isEmpty())
        lastUsed_ = QFileInfo(chosenFile).absolutePath();
}

} // namespace rvf
