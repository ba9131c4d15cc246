#pragma once
// The new title dialog's rules, for the paste of the project and for the
// dialog of the window: its caption and prompt, the capitals its field
// forces, and the checks of OK in their order (three letters whatever the
// message's header kind, not taken by any message, not a built-in title).

#include "Project.h"
#include "Prompter.h"

#include <QString>

namespace rvf {

inline QString newTitleCaption() { return QStringLiteral("Inserting Message Error"); }
inline QString newTitlePrompt() { return QStringLiteral("Please type new title:"); }

// Capitals as the title fields force them: a to z only, so that no other
// character changes the text's length or leaves the file's character set.
QString titleCapitals(const QString &typed);

// The checks of OK; the problem to show, or nullopt when the title is taken.
inline TitleValidator newTitleRules(const Project &project)
{
    return [&project](const QString &typed) { return project.checkNewTitle(titleCapitals(typed)); };
}

} // namespace rvf
