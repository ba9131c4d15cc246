/*
 * Supplies each user-facing text as an inline function returning a QString. Texts with %1 or %2
 * are completed by the caller with QString::arg; the tree code, for one, fills titleTaken and
 * titleBuiltIn with a message title.
 */
#pragma once
// The texts the project shows the user. They are the program's own, typos
// and double blanks included: users and their scripts know them.

#include <QString>

namespace rvf::texts {

inline QString saveQuestion() { return QStringLiteral("Do you want to save the [%1]  project? "); }
inline QString unableToOpenFile() { return QStringLiteral("Unable to open file %1."); }
inline QString unableToOpenFileNoName() { return QStringLiteral("Unable to open file."); }
inline QString cantFindDataFile() { return QStringLiteral("Can't find data file %1.\n Attach new file?"); }
inline QString cantFindTitlesFile() { return QStringLiteral("Can't find Kelvon-titles file %1"); }
inline QString cantOpenFile() { return QStringLiteral("Can't open file %1"); }
inline QString parametersWithoutData()
{
    return QStringLiteral("Some parameters have no data ID, see \"Warning window\" for detatils.");
}
inline QString parameterNotFound()
{
    // %1 takes the parameter name and %2 the message; chained arg calls fill the lowest-numbered
    // placeholder first, so the order of the calls decides which goes where.
    return QStringLiteral("Parameter '%1' not found in available data.\nMessage %2 hasn't been pasted.");
}
inline QString dropMessages()
{
    return QStringLiteral("These messages have datas which not exist in the selected data file:\n %1\n\n They should "
                          "be deleted. Press 'OK' button to delete these messages or 'Cancel' to don't data changing.");
}
inline QString deleteSelectedMessages() { return QStringLiteral("Delete selected messages?"); }
inline QString titleTaken() { return QStringLiteral("%1 already exist, Please enter new title"); }
inline QString titleBuiltIn() { return QString::fromUtf8("%1 is  an Kelvorn title, Please enter \u00e0 new message title"); }
inline QString kelvornTitleFormat()
{
    return QStringLiteral("Kelvon title must be in the following format: XXX\nX- alphabetical letter.");
}
// Filled with two arg calls: the project first, then the data file.
inline QString windowTitle() { return QStringLiteral("RVF Utility - [%1], Data File - [%2]"); }

} // namespace rvf::texts
