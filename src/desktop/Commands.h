#pragma once
// Every command of the menus, the tool bar and the accelerators, made once as
// QActions from one table: texts with mnemonics, shortcuts (the second
// accelerators too), tool tips and icons, and where each one sits in the
// menus and on the tool bar. The core enables commands by their numeric ids;
// `fromCommandId` turns those into ours.

#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QToolBar;

namespace rvf {

enum class Command {
    New, Open, Save, SaveAs, AttachDataFile, Upload, Download, StopConnection, Print, PrintPreview, ExportPdf,
    RecentProject1, RecentProject2, RecentProject3, RecentProject4, RecentProject5, Exit,
    AddNewMessage, EditMessage, Cut, Copy, Paste, Undo, Redo, Delete, SelectAll,
    ToggleToolbar, ClearWarnings, ShowWarnings, NextPane, PreviousPane,
    HelpTopics, ContextHelp, About,
};
inline constexpr int kCommandCount = static_cast<int>(Command::About) + 1;

// The command of a core command id (CoreLinks.h), if it has one.
std::optional<Command> fromCommandId(int id);

// The help page that describes the command, with its anchor.
QString helpPageOf(Command command);

class CommandTable {
public:
    // The actions are children of `owner`, so that their shortcuts work
    // anywhere in its window.
    explicit CommandTable(QObject *owner);

    QAction *action(Command command) const { return actions_[static_cast<std::size_t>(command)]; }

    // The File, Edit, View and Help menus, and the tool bar, in their order
    // with their separators.
    void fillMenuBar(QMenuBar *bar);
    void fillToolBar(QToolBar *bar);
    QMenu *editMenu() const { return editMenu_; }
    QMenu *recentMenu() const { return recentMenu_; }

private:
    std::array<QAction *, kCommandCount> actions_{};
    QMenu *editMenu_ = nullptr;
    QMenu *recentMenu_ = nullptr;
};

} // namespace rvf
