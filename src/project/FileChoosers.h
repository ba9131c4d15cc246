#pragma once
// The file choosers of the File menu.

#include "Prompter.h"

namespace rvf::choosers {

inline QList<QPair<QString, QString>> projectFilters()
{
    return {{QStringLiteral(" Project Files (*.PRJ)"), QStringLiteral("*.prj")},
            {QStringLiteral(" All files (*.*)"), QStringLiteral("*.*")}};
}

inline FileChooser openProject()
{
    return {FileChooser::Kind::Open, QStringLiteral("Open Project"), projectFilters(), QStringLiteral("prj"), true, false};
}

inline FileChooser newProject()
{
    return {FileChooser::Kind::Save, QStringLiteral("New Project"), projectFilters(), QStringLiteral("prj"), false, true};
}

inline FileChooser saveProjectAs()
{
    return {FileChooser::Kind::Save, QStringLiteral("Save Project As"), projectFilters(), QStringLiteral("prj"), false,
            true};
}

inline FileChooser dataFile()
{
    return {FileChooser::Kind::Open,
            QStringLiteral("Attach receiver data file"),
            {{QStringLiteral(" Data Files (*.RDF)"), QStringLiteral("*.rdf")},
             {QStringLiteral(" All files (*.*)"), QStringLiteral("*.*")}},
            QStringLiteral("rdf"),
            true,
            false};
}

} // namespace rvf::choosers
