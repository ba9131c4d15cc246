#pragma once
// The open project as a model: its files, messages, data dictionary and
// titles, the tree of messages with its selections and edit commands, the
// one-level undo, and the checks that bind parameters to data items. The
// windows only display it and drive it; the user is reached through the
// Prompter and the links of CoreLinks.h.

#include "ChooserFolder.h"
#include "CoreLinks.h"
#include "DataDictionary.h"
#include "ErrorReport.h"
#include "MessageDef.h"
#include "Prompter.h"
#include "RecentProjects.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rvf {

// A message of the project with its mark in the multiple selection.
struct MessageEntry {
    MessageDef def;
    bool selected = false;
};

// A node of the project tree: a message node, or the root (message == nullptr).
struct TreeNode {
    MessageEntry *message = nullptr;
    friend bool operator==(const TreeNode &, const TreeNode &) = default;
};

struct MessageNode {
    MessageEntry *message;
    std::string text; // the node's text: the message's title when it was made or renamed
};

enum class LoadResult { Loaded, Cancelled, Declined };

enum class OpenResult { Opened, NotOpened };

struct KeyModifiers {
    bool ctrl = false;
    bool shift = false;
};

class Project {
public:
    Project(Prompter &prompter, EditorLink &editor, Clipboard &clipboard, MainFrameLink &frame, WarningLog &log);
    ~Project();
    Project(const Project &) = delete;
    Project &operator=(const Project &) = delete;

    // --- state -------------------------------------------------------------
    const QString &projectPath() const { return projectPath_; }
    const QString &projectDir() const { return projectDir_; }
    const QString &messageFileName() const { return messageFileName_; }
    const QString &dataFileName() const { return dataFileName_; }
    bool modified() const { return modified_; }
    const std::vector<std::unique_ptr<MessageEntry>> &messages() const { return messages_; }
    // The messages' definitions in project order (what the image, the print
    // text and the receiver's budget are made of).
    std::vector<const MessageDef *> messageDefs() const;
    const DataDictionary &dictionary() const { return *dictionary_; }
    const std::vector<std::string> &builtInTitles() const { return builtInTitles_; }
    RecentProjects &recentProjects() { return recent_; }
    const RecentProjects &recentProjects() const { return recent_; }
    ChooserFolder &chooserFolder() { return chooserFolder_; }

    // Every file chooser of the program: it starts in `folder`, or when that
    // is empty in the open project's folder, else in the folder used last;
    // the folder of the file chosen is remembered. The save form completes a
    // name typed without extension (choosers::chooseSaveFile).
    std::optional<QString> chooseFile(FileChooser chooser, const QString &folder = QString());
    std::optional<QString> chooseSaveFile(FileChooser chooser, const QString &folder = QString());
    // Where the reader and checks report, naming the files as the project
    // file records them.
    const ReportContext &reportContext() const { return context_; }
    WarningLog &warningLog() { return log_; }

    // The full paths of the companion files.
    QString messageFilePath() const { return projectDir_ + messageFileName_; }
    QString dataFilePath() const;

    // The text Save writes into the message definition file for the
    // messages as they are now.
    std::string messageFileText() const;

    // "RVF Utility - [%s], Data File - [%s]"
    QString mainWindowTitle() const;

    // --- files (File menu) --------------------------------------------------
    void newProject();
    void openProjectCommand();
    void openRecentProject(int index);
    bool saveProject();
    void saveProjectAs();
    // The save question before the program closes: false when it must not.
    bool saveModified();
    // Opens a project file; NotOpened when nothing changed.
    OpenResult openProject(const QString &path);
    // The New command's open: an empty project for the data file named by
    // projectDir and dataFileName.
    void openProject();

    bool isTitleUnique(std::string_view title, const MessageDef *except) const;
    // The first message whose stored title is exactly `title`, or none.
    MessageEntry *findMessage(std::string_view title) const;
    bool isBuiltInTitle(std::string_view title) const;

    // --- data file and titles ----------------------------------------------
    LoadResult loadDataFile(const QString &path);
    void attachDataFile();

    // --- consistency with the data file -------------------------------------
    bool checkParameters();
    // Every item of every message is linked to its data item in the current
    // dictionary (what the last check found, without reporting again).
    bool allParametersLinked() const;
    bool checkPastedMessage(MessageDef *message);
    bool findMessagesWithoutData(const DataDictionary &dictionary, std::vector<MessageEntry *> &list) const;
    bool confirmDropMessages(const std::vector<MessageEntry *> &list);

    // --- the tree -----------------------------------------------------------
    bool hasRoot() const { return hasRoot_; }
    static constexpr const char *kRootText = "User Defined Messages";
    // The message nodes below the root, in display order.
    const std::vector<MessageNode> &nodes() const { return nodes_; }
    std::optional<TreeNode> caret() const { return caret_; }
    MessageEntry *editedNode() const { return editedNode_; }
    bool rootExpanded() const { return rootExpanded_; }

    // The user moves the caret (a click, the keyboard). False when the change
    // is refused because the editor keeps its edits.
    bool selectNode(TreeNode node, KeyModifiers modifiers = {});
    bool showSelectedInEditor(std::optional<TreeNode> node = std::nullopt);
    bool renameEditedNode(std::string_view text);

    // The window is shown for the first time.
    void windowFirstShown();
    void setTreeFocus(bool hasFocus);
    bool treeHasFocus() const { return treeHasFocus_; }

    // --- edit commands (the project side) -----------------------------------
    void addNewMessage();
    void editMessageCommand();
    void copyCommand();
    void cutCommand();
    void deleteCommand();
    void pasteCommand();
    void selectAllCommand();
    void deleteSelected();
    // Undo with the focus on the tree.
    bool undoCommand() { return restoreSnapshot(); }

    // Whether the new title dialog accepts a title: three letters, not taken,
    // not a built-in title.
    std::optional<TitleProblem> checkNewTitle(const QString &typed) const;

    // The clipboard text of the selected messages.
    std::string clipboardText();

    // The Print command: the text printing puts on paper for the selected
    // messages (empty when none is selected), after the editor has been asked
    // for its edits; nullopt when the editor keeps them and nothing prints.
    std::optional<std::string> printCommand();

    // --- project undo -------------------------------------------------------
    void takeSnapshot();
    bool restoreSnapshot();
    void clearSnapshot();
    bool snapshotEmpty() const { return snapshot_.empty(); }

private:
    enum class SaveAnswer { Proceed, Stop };
    SaveAnswer askToSave();
    // Asks the editor to store the form's unsaved edits, whatever the caret.
    // Edits it stores into a message are a change of the project.
    enum class EditorSave { Refused, Unchanged, Stored };
    EditorSave askEditorToSave();
    void relinkToDictionary();
    // `firstLineOfProject`: the warning log's line count when the new project
    // began to load; the lines before it are the previous project's.
    void commonOpenSteps(std::size_t firstLineOfProject);
    void enable(int command, bool on) { frame_.enableCommand(command, on); }
    void updateWindowTitle() { frame_.setWindowTitle(mainWindowTitle()); }
    void setMessageFileName(const QString &name);
    void setDataFileName(const QString &name);
    QString readProjectEntry(const char *section);
    QString chooserStart(const QString &folder) const;
    // False when an entry could not be written (each failure is reported).
    bool writeProjectEntries();
    bool writeMessageFile();
    void retireDictionary();
    bool loadTitles(const QString &path);
    void loadDictionaryFrom(const QString &path, DataDictionary &dictionary);

    MessageEntry *appendMessage(std::unique_ptr<MessageEntry> entry, bool asFirstNode);
    void removeNode(MessageEntry *message);
    void sortNodes();
    void clearTree();
    void insertRoot();
    void clearSelection();
    void setCaretByProgram(std::optional<TreeNode> node) { caret_ = node; }
    std::size_t nodeIndex(const MessageEntry *message) const;

    Prompter &prompter_;
    EditorLink &editor_;
    Clipboard &clipboard_;
    MainFrameLink &frame_;
    WarningLog &log_;
    ReportContext context_;

    QString projectPath_;
    QString projectDir_;
    QString messageFileName_;
    QString dataFileName_;
    bool modified_ = false;
    std::vector<std::unique_ptr<MessageEntry>> messages_;
    std::unique_ptr<DataDictionary> dictionary_;
    // Dictionaries replaced while messages may still link into them; released
    // when the messages are replaced as a whole.
    std::vector<std::unique_ptr<DataDictionary>> retiredDictionaries_;
    std::vector<std::string> builtInTitles_;
    RecentProjects recent_;
    ChooserFolder chooserFolder_;

    bool hasRoot_ = false;
    bool rootExpanded_ = false;
    std::vector<MessageNode> nodes_;
    std::optional<TreeNode> caret_;
    MessageEntry *editedNode_ = nullptr;
    bool treeHasFocus_ = false;

    std::vector<MessageEntry> snapshot_;
    std::optional<std::size_t> snapshotCaret_;
};

} // namespace rvf
