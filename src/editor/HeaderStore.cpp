/*
 * Reads and writes the remembered header texts in the "Message Headers" group of a QSettings. The
 * store uses the settings it was given, or else creates one through userSettings() for the length
 * of a single call. load and save keep the same key scheme, so a saved list reads back whole.
 */
#include "HeaderStore.h"

#include "UserSettings.h"

namespace rvf {

namespace {
const QString kSection = QStringLiteral("Message Headers");
// Keys are the index followed by a dot: 0 gives "0.".
QString keyOf(int index) { return QStringLiteral("%1.").arg(index); }
} // namespace

QStringList SettingsHeaderStore::load()
{
    // own stays null when settings were given; otherwise it holds a settings object that is
    // released when the call returns.
    const std::unique_ptr<QSettings> own = settings_ ? nullptr : userSettings();
    QSettings &settings = settings_ ? *settings_ : *own;
    settings.beginGroup(kSection);
    QStringList headers;
    // Reading stops at the first missing or empty value, so only an unbroken run from "0." is
    // loaded.
    for (int i = 0;; ++i) {
        const QString value = settings.value(keyOf(i)).toString();
        if (value.isEmpty())
            break;
        headers.append(value);
    }
    settings.endGroup();
    return headers;
}

void SettingsHeaderStore::save(const QStringList &headers)
{
    const std::unique_ptr<QSettings> own = settings_ ? nullptr : userSettings();
    QSettings &settings = settings_ ? *settings_ : *own;
    settings.beginGroup(kSection);
    // Entries of an earlier, longer list must not survive behind the new one.
    settings.remove(QString());
    int index = 0;
    // Empty texts are skipped and the rest numbered without gaps, since load would stop at the
    // first gap.
    for (const QString &header : headers)
        if (!header.isEmpty())
            settings.setValue(keyOf(index++), header);
    settings.endGroup();
}

} // namespace rvf
