/*
 * Keeps every menu and tool bar command in one static table and builds a QAction for each row.
 * CommandTable's constructor makes the actions, parented to the given owner, and stores each under
 * its Command value. fillMenuBar and fillToolBar then place those same actions, so the constructor
 * must run first, and a menu item and its tool button share one enabled and checked state.
 * fromCommandId turns numeric command ids into Command values, and helpPageOf names each command's
 * help page.
 */
#include "Commands.h"

#include "CoreLinks.h"
#include "HelpWindow.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace rvf {

namespace {

// One table row: the command, its menu text with "&" before the mnemonic, its shortcuts, its
// status and tool tips and its icon. Rows leave out the last two fields unless they differ from
// enabled and not checkable.
struct Entry {
    Command command;
    const char *text;
    QList<QKeySequence> keys;
    const char *statusTip; // the prompt pane's text while the item is hovered
    const char *toolTip;   // nullptr: the text without its mnemonic
    const char *icon;      // resource name below :/icons, nullptr: none
    bool startsEnabled = true;
    bool checkable = false;
};

// Wraps one key combination, so a row can list one shortcut or several in braces.
QKeySequence keys(QKeyCombination combination) { return QKeySequence(combination); }

// One row per command. The Edit items start disabled: the project enables
// them once it has something to act on.
const std::vector<Entry> &table()
{
    using K = Qt::Key;
    // Built once, on the first call. Fields are positional, so a "false" after the icon is
    // startsEnabled and "true, true" marks a checkable item. Besides the Edit items, Save, Save As
    // and the data file item also start disabled. Redo answers both Ctrl+Y and Ctrl+Shift+Z.
    static const std::vector<Entry> entries = {
        {Command::New, "&New", {keys(Qt::CTRL | K::Key_N)}, "Create a new project", "New project", "new"},
        {Command::Open, "&Open...", {keys(Qt::CTRL | K::Key_O)}, "Open an existing project", "Open project", "open"},
        {Command::Save, "&Save", {keys(Qt::CTRL | K::Key_S)}, "Save the project", "Save project", "save", false},
        {Command::SaveAs, "Save &As...", {keys(Qt::CTRL | Qt::SHIFT | K::Key_S)}, "Save the project under a new name", nullptr, nullptr, false},
        {Command::AttachDataFile, "Select &Receiver data File...", {}, "Choose the receiver data file of the project",
         nullptr, nullptr, false},
        {Command::Upload, "&Upload", {}, "Load the messages into the receiver", "Upload", "upload"},
        {Command::Download, "&Download", {}, "Read the messages from the receiver", "Download", "download"},
        {Command::StopConnection, "S&top connection", {}, "Stop the upload or download", "Stop connection", "stop"},
        {Command::Print, "&Print...", {keys(Qt::CTRL | K::Key_P)}, "Print the selected messages", "Print", "print"},
        {Command::PrintPreview, "Print Pre&view...", {}, "Show the pages of the selected messages before printing",
         nullptr, nullptr},
        {Command::ExportPdf, "&Export as PDF...", {}, "Save the pages of the selected messages as a PDF file", nullptr,
         nullptr},
        {Command::RecentProject1, "&1", {}, "Open this project", nullptr, nullptr},
        {Command::RecentProject2, "&2", {}, "Open this project", nullptr, nullptr},
        {Command::RecentProject3, "&3", {}, "Open this project", nullptr, nullptr},
        {Command::RecentProject4, "&4", {}, "Open this project", nullptr, nullptr},
        {Command::RecentProject5, "&5", {}, "Open this project", nullptr, nullptr},
        {Command::Exit, "E&xit", {keys(Qt::CTRL | K::Key_Q)}, "Quit the program", nullptr, nullptr},
        {Command::AddNewMessage, "&Add New Message", {}, "Add a new message to the project", "Add new message", "add",
         false},
        {Command::EditMessage, "Edit Message", {}, "Allow editing of the message shown", "Allow Edit", "edit", false},
        {Command::Cut, "Cu&t", {keys(Qt::CTRL | K::Key_X), keys(Qt::SHIFT | K::Key_Delete)},
         "Cut the selection to the clipboard", "Cut", "cut", false},
        {Command::Copy, "&Copy", {keys(Qt::CTRL | K::Key_C), keys(Qt::CTRL | K::Key_Insert)},
         "Copy the selection to the clipboard", "Copy", "copy", false},
        {Command::Paste, "&Paste", {keys(Qt::CTRL | K::Key_V), keys(Qt::SHIFT | K::Key_Insert)},
         "Insert the clipboard's contents", "Paste", "paste", false},
        {Command::Undo, "&Undo", {keys(Qt::CTRL | K::Key_Z), keys(Qt::ALT | K::Key_Backspace)},
         "Undo the last change", "Undo", "undo", false},
        {Command::Redo, "&Redo", {keys(Qt::CTRL | K::Key_Y), keys(Qt::CTRL | Qt::SHIFT | K::Key_Z)},
         "Redo the change undone last in the message editor", nullptr, nullptr, false},
        {Command::Delete, "&Delete", {keys(K::Key_Delete)}, "Delete the selection", "Delete", "delete", false},
        {Command::SelectAll, "&Select All", {keys(Qt::CTRL | K::Key_A)}, "Select all messages or all text", nullptr,
         nullptr, false},
        {Command::ToggleToolbar, "&Toolbar", {}, "Show or hide the tool bar", nullptr, nullptr, true, true},
        {Command::ClearWarnings, "&Clear warning window", {}, "Empty the warning window", nullptr, nullptr},
        {Command::ShowWarnings, "Show &warning window", {}, "Show or hide the warning window", nullptr, nullptr, true,
         true},
        {Command::NextPane, "Ne&xt Pane", {keys(K::Key_F6)}, "Move to the next pane", nullptr, nullptr},
        {Command::PreviousPane, "Pre&vious Pane", {keys(Qt::SHIFT | K::Key_F6)}, "Move to the previous pane", nullptr,
         nullptr},
        {Command::HelpTopics, "&Help Topics", {}, "How the windows and commands work", "Help Topics", "help"},
        {Command::ContextHelp, "&Context Help", {keys(Qt::SHIFT | K::Key_F1)},
         "Click a pane or a button to read its help page", "Help", "help"},
        {Command::About, "&About RVF Utility...", {}, "Program version and copyright", "About", "about"},
    };
    return entries;
}

} // namespace

// Maps the numeric command ids to Commands. Print Preview, Export as PDF, Exit, Redo, the Toolbar
// item, the pane items and the help items have no id here and give nullopt.
std::optional<Command> fromCommandId(int id)
{
    switch (id) {
    case ID_FILE_NEW: return Command::New;
    case ID_FILE_OPEN: return Command::Open;
    case ID_FILE_SAVE: return Command::Save;
    case ID_FILE_SAVE_AS: return Command::SaveAs;
    case ID_ATTACH_DATA_FILE: return Command::AttachDataFile;
    case ID_UPLOAD: return Command::Upload;
    case ID_DOWNLOAD: return Command::Download;
    case ID_STOP_CONNECTION: return Command::StopConnection;
    case ID_FILE_PRINT: return Command::Print;
    case ID_ADD_NEW_MESSAGE: return Command::AddNewMessage;
    case ID_EDIT_MESSAGE: return Command::EditMessage;
    case ID_EDIT_CUT: return Command::Cut;
    case ID_EDIT_COPY: return Command::Copy;
    case ID_EDIT_PASTE: return Command::Paste;
    case ID_EDIT_UNDO: return Command::Undo;
    case ID_EDIT_DELETE: return Command::Delete;
    case ID_EDIT_SELECT_ALL: return Command::SelectAll;
    case ID_CLEAR_WARNINGS: return Command::ClearWarnings;
    case ID_SHOW_WARNINGS: return Command::ShowWarnings;
    default: break;
    }
    // The five recent ids follow ID_RECENT_FIRST. Their offset is added to RecentProject1, which
    // needs the five RecentProject values to be consecutive. Example: ID_RECENT_FIRST + 2 gives
    // RecentProject3.
    if (id >= ID_RECENT_FIRST && id < ID_RECENT_FIRST + 5)
        return static_cast<Command>(static_cast<int>(Command::RecentProject1) + (id - ID_RECENT_FIRST));
    return std::nullopt;
}

// Pages are relative names, most with an anchor. Every Command has a case, and index.html stays as
// the fallback for any other value.
QString helpPageOf(Command command)
{
    const char *page = "index.html";
    switch (command) {
    case Command::New: page = "file-menu.html#new"; break;
    case Command::Open: page = "file-menu.html#open"; break;
    case Command::Save: page = "file-menu.html#save"; break;
    case Command::SaveAs: page = "file-menu.html#save-as"; break;
    case Command::AttachDataFile: page = "file-menu.html#data-file"; break;
    case Command::Upload: page = "file-menu.html#upload"; break;
    case Command::Download: page = "file-menu.html#download"; break;
    case Command::StopConnection: page = "file-menu.html#stop"; break;
    case Command::Print: page = "printing.html#print"; break;
    case Command::PrintPreview: page = "printing.html#preview"; break;
    case Command::ExportPdf: page = "printing.html#pdf"; break;
    case Command::RecentProject1:
    case Command::RecentProject2:
    case Command::RecentProject3:
    case Command::RecentProject4:
    // All five recent items share one anchor, and so do the two pane items.
    case Command::RecentProject5: page = "file-menu.html#recent"; break;
    case Command::Exit: page = "file-menu.html#exit"; break;
    case Command::AddNewMessage: page = "edit-menu.html#add"; break;
    case Command::EditMessage: page = "edit-menu.html#edit"; break;
    case Command::Cut: page = "edit-menu.html#cut"; break;
    case Command::Copy: page = "edit-menu.html#copy"; break;
    case Command::Paste: page = "edit-menu.html#paste"; break;
    case Command::Undo: page = "edit-menu.html#undo"; break;
    case Command::Redo: page = "edit-menu.html#redo"; break;
    case Command::Delete: page = "edit-menu.html#delete"; break;
    case Command::SelectAll: page = "edit-menu.html#select-all"; break;
    case Command::ToggleToolbar: page = "view-menu.html#toolbar"; break;
    case Command::ClearWarnings: page = "view-menu.html#clear"; break;
    case Command::ShowWarnings: page = "view-menu.html#show"; break;
    case Command::NextPane:
    case Command::PreviousPane: page = "view-menu.html#panes"; break;
    case Command::HelpTopics: page = "help-menu.html#topics"; break;
    case Command::ContextHelp: page = "help-menu.html#context"; break;
    case Command::About: page = "help-menu.html#about"; break;
    }
    return QString::fromLatin1(page);
}

// Each action is parented to owner, which deletes it along with itself; actions_ is indexed by the
// Command's numeric value.
CommandTable::CommandTable(QObject *owner)
{
    for (const Entry &entry : table()) {
        auto *action = new QAction(QString::fromLatin1(entry.text), owner);
        // A row with several keys, such as Cut with Ctrl+X and Shift+Delete, gets all of them; an
        // empty list leaves the action without a shortcut.
        action->setShortcuts(entry.keys);
        // The shortcuts work wherever the focus is in the window; the text
        // fields still take their own editing keys first.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setStatusTip(QString::fromLatin1(entry.statusTip));
        if (entry.toolTip)
            action->setToolTip(QString::fromLatin1(entry.toolTip));
        // The icon name becomes a resource path: "new" loads :/icons/new.svg.
        if (entry.icon)
            action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(entry.icon))));
        action->setCheckable(entry.checkable);
        // Checkable items start checked, so the tool bar and warning window items begin in their
        // shown state.
        if (entry.checkable)
            action->setChecked(true);
        action->setEnabled(entry.startsEnabled);
        // The object name is the text without "&" and "...": "Save &As..." gives "Save As", "&1"
        // gives "1".
        action->setObjectName(QString::fromLatin1(entry.text).remove(QLatin1Char('&')).remove(QLatin1String("...")));
        actions_[static_cast<std::size_t>(entry.command)] = action;
    }
}

void CommandTable::fillMenuBar(QMenuBar *bar)
{
    // A nullopt entry adds a separator; any other entry adds the action stored for that command.
    auto add = [this](QMenu *menu, std::initializer_list<std::optional<Command>> items) {
        for (const std::optional<Command> &item : items) {
            if (item)
                menu->addAction(action(*item));
            else
                menu->addSeparator();
        }
    };
    // An empty optional marks a separator in the lists below.
    constexpr std::optional<Command> separator;

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    // The File menu groups the project items, the data file item, the connection items and the
    // printing items, each group set off by a separator.
    add(file, {Command::New, Command::Open, Command::Save, Command::SaveAs, separator, Command::AttachDataFile,
               separator, Command::Upload, Command::Download, Command::StopConnection, separator, Command::Print,
               Command::PrintPreview, Command::ExportPdf, separator});
    // The recent projects submenu sits between the printing items and Exit, holds the five
    // RecentProject actions and starts disabled.
    recentMenu_ = file->addMenu(QStringLiteral("Recent &Projects"));
    recentMenu_->setEnabled(false);
    for (int i = 0; i < 5; ++i)
        recentMenu_->addAction(action(static_cast<Command>(static_cast<int>(Command::RecentProject1) + i)));
    add(file, {separator, Command::Exit});

    // The Edit menu and the recent projects menu are kept in members, unlike the other menus.
    editMenu_ = bar->addMenu(QStringLiteral("&Edit"));
    add(editMenu_, {Command::AddNewMessage, Command::EditMessage, separator, Command::Cut, Command::Copy,
                    Command::Paste, separator, Command::Undo, Command::Redo, separator, Command::Delete,
                    Command::SelectAll});

    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    add(view, {Command::ToggleToolbar, separator, Command::ClearWarnings, Command::ShowWarnings, separator,
               Command::NextPane, Command::PreviousPane});

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    // The Help menu lists About before Help Topics; Context Help is reached only through its
    // shortcut and the tool bar.
    add(help, {Command::About, Command::HelpTopics});

    // F1 in a menu with no item under the mouse, and a context help click on
    // a menu's title, open the menu's page.
    help::setHelpPage(file, QStringLiteral("file-menu.html"));
    // The recent submenu's page is the recent anchor inside the File menu's page.
    help::setHelpPage(recentMenu_, QStringLiteral("file-menu.html#recent"));
    help::setHelpPage(editMenu_, QStringLiteral("edit-menu.html"));
    help::setHelpPage(view, QStringLiteral("view-menu.html"));
    help::setHelpPage(help, QStringLiteral("help-menu.html"));
}

void CommandTable::fillToolBar(QToolBar *bar)
{
    constexpr std::optional<Command> separator;
    // The first element is written as std::optional<Command>, so the braced list deduces as an
    // initializer_list of optionals and each {Command::X} converts to one. The tool bar carries a
    // subset of the commands in its own order.
    for (const std::optional<Command> &item :
         {std::optional<Command>(Command::New), {Command::Open}, {Command::Save}, separator, {Command::AddNewMessage},
          separator, {Command::Cut}, {Command::Copy}, {Command::Paste}, {Command::Undo}, {Command::Delete}, separator,
          {Command::Print}, separator, {Command::Upload}, {Command::StopConnection}, {Command::Download}, separator,
          {Command::About}, {Command::ContextHelp}}) {
        if (item)
            bar->addAction(action(*item));
        else
            bar->addSeparator();
    }
}

} // namespace rvf
