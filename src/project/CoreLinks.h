#pragma once
// What the project needs of the windows around it: the message editor, the
// clipboard and the main frame. The desktop implements these with widgets;
// rvfutil and the tests have their own implementations.

#include "MessageDef.h"

#include <QString>
#include <optional>
#include <string>

namespace rvf {

class EditorLink {
public:
    virtual ~EditorLink() = default;
    // Shows a message (or none) in view mode.
    virtual void showMessage(MessageDef *message) = 0;
    virtual MessageDef *currentMessage() const = 0;
    // Stores the form's edits into the current message; true when the caller
    // may go on (nothing to save, saved, or the user declined to save).
    virtual bool saveMessage(bool ask) = 0;
    virtual void allowEdit() = 0;
    virtual void leaveEditMode() = 0;
    // The dictionary changed: rebuild the list of available data items.
    virtual void rebuildAvailableTree() = 0;
    virtual void undo() = 0;
    virtual bool undoHistoryEmpty() const = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text as bytes, or nullopt when it holds no text.
    virtual std::optional<std::string> text() const = 0;
    virtual void setText(const std::string &bytes) = 0;
};

// Command ids of the menu and tool bar.
enum CommandId : int {
    ID_FILE_NEW = 32771,
    ID_FILE_OPEN = 32772,
    ID_FILE_SAVE = 32775,
    ID_ADD_NEW_MESSAGE = 32776,
    ID_FILE_SAVE_AS = 32778,
    ID_ATTACH_DATA_FILE = 32779,
    ID_EDIT_DELETE = 32781,
    ID_CLEAR_WARNINGS = 32782,
    ID_SHOW_WARNINGS = 32783,
    ID_FILE_PRINT = 32787,
    ID_UPLOAD = 32795,
    ID_RECENT_FIRST = 32796, // to 32800, one per recent project
    ID_EDIT_MESSAGE = 32807,
    ID_EDIT_SELECT_ALL = 32813,
    ID_DOWNLOAD = 32814,
    ID_STOP_CONNECTION = 32815,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
};

class MainFrameLink {
public:
    virtual ~MainFrameLink() = default;
    virtual void enableCommand(int command, bool on) = 0;
    virtual void setWindowTitle(const QString &title) = 0;
    // The transfer status in the status bar.
    virtual void setStatusText(const QString &text) { (void)text; }
    // The logo animation that runs while a transfer is active.
    virtual void startAnimation() {}
    virtual void stopAnimation() {}
    virtual void setWaitCursor(bool on) { (void)on; }
};

} // namespace rvf
