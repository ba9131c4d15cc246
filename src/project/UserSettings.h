#pragma once
// The user's settings store: recent projects, port settings, remembered
// message headers. Tests redirect it with QSettings::setPath or use a file
// of their own; they never touch the real one.

#include <QSettings>
#include <memory>

namespace rvf {

inline std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("Quellmark"), QStringLiteral("RVF Utility"));
}

} // namespace rvf
