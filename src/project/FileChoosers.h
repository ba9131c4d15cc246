#pragma once
// The file choosers of the File menu.

#include "PathRules.h"
#include "Prompter.h"

#include <QFileInfo>

namespace rvf::choosers {

inline QList<QPair<QString, QString>> projectFilters()
{
    return {{QStringLiteral(" Project Files (*.PRJ)"), QStringLiteral("*.prj")},
            {QStringLiteral(" All files (*.*)"), QStringLiteral("*.*")}};
}

inline FileChooser openProject()
{
    return {FileChooser::Kind::Open, QStringLiteral("Open Project"), projectFilters(), QStringLiteral("prj"), true, false, {}};
}

inline FileChooser newProject()
{
    return {FileChooser::Kind::Save, QStringLiteral("New Project"), projectFilters(), QStringLiteral("prj"), false, true, {}};
}

inline FileChooser saveProjectAs()
{
    return {FileChooser::Kind::Save, QStringLiteral("Save Project As"), projectFilters(), QStringLiteral("prj"), false,
            true, {}};
}

inline FileChooser dataFile()
{
    return {FileChooser::Kind::Open,
            QStringLiteral("Attach receiver data file"),
            {{QStringLiteral(" Data Files (*.RDF)"), QStringLiteral("*.rdf")},
             {QStringLiteral(" All files (*.*)"), QStringLiteral("*.*")}},
            QStringLiteral("rdf"),
            true,
            false,
            {}};
}

// The chooser's own question about overwriting, asked again when the name it
// returned gains an extension that names an existing file.
inline QString replaceExistingFile() { return QStringLiteral("%1 already exists.\nDo you want to replace it?"); }

// Shows a save chooser and completes a name typed without an extension with
// the chooser's default extension, since the platform's choosers do not all
// do that themselves. The chooser asked about overwriting the name as typed,
// so the name with the extension added gets that question here when it names
// an existing file; anything but Yes counts as Cancel.
inline std::optional<QString> chooseSaveFile(Prompter &prompter, const FileChooser &chooser)
{
    const auto typed = prompter.chooseFile(chooser);
    if (!typed)
        return std::nullopt;
    const QString path = withDefaultExtension(*typed, chooser.defaultExtension);
    if (path != *typed && chooser.confirmOverwrite && QFileInfo::exists(resolvePath(path)) &&
        prompter.ask(replaceExistingFile().arg(QFileInfo(resolvePath(path)).fileName()), ButtonSet::YesNo) !=
            Button::Yes)
        return std::nullopt;
    return path;
}

} // namespace rvf::choosers
