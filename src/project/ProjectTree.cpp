// The tree of messages, its two selections, the edit commands and the
// one-level project undo.

#include "MessageFileReader.h"
#include "MessageWriter.h"
#include "Project.h"
#include "ProjectTexts.h"
#include "TextScan.h"

#include <algorithm>

namespace rvf {

namespace {

// The tree's own sort: alphabetical without regard to case; equal texts keep
// their order.
bool lessIgnoringCase(const std::string &a, const std::string &b)
{
    // Folds only ASCII capitals to lower case by adding 32, so bytes above 127 compare by raw
    // value; "abc" sorts before "ABD", and "ab" before "AB1" as its shorter prefix.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
        return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
    });
}

// Maps each title byte to one character; the size is passed, so the view need not end in a null.
QString latin1(std::string_view bytes) { return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())); }

} // namespace

// --- nodes -------------------------------------------------------------------

std::size_t Project::nodeIndex(const MessageEntry *message) const
{
    // Linear search by entry pointer; nodes_.size() is the not-found value, which callers test
    // before indexing.
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].message == message)
            return i;
    return nodes_.size();
}

// Takes ownership into messages_ and adds a node whose text is the title at this moment; the
// returned pointer stays valid until removeNode erases the owning unique_ptr.
MessageEntry *Project::appendMessage(std::unique_ptr<MessageEntry> entry, bool asFirstNode)
{
    MessageEntry *message = entry.get();
    messages_.push_back(std::move(entry));
    MessageNode node{message, message->def.title()};
    if (asFirstNode)
        nodes_.insert(nodes_.begin(), std::move(node));
    else
        nodes_.push_back(std::move(node));
    return message;
}

void Project::removeNode(MessageEntry *message)
{
    // A pointer without a node is ignored; otherwise the caret moves while the neighbours' indices
    // are still those before the erase.
    const std::size_t index = nodeIndex(message);
    if (index == nodes_.size())
        return;
    // A tree moves its caret off a node that goes: to the next node, else the
    // previous one, else the root.
    if (caret_ && caret_->message == message) {
        // Removing index 2 of 5 moves the caret to index 3; removing index 4 of 5 moves it to
        // index 3; removing the only node leaves it on the root, a null message.
        if (index + 1 < nodes_.size())
            caret_ = TreeNode{nodes_[index + 1].message};
        else if (index > 0)
            caret_ = TreeNode{nodes_[index - 1].message};
        else
            caret_ = TreeNode{nullptr};
    }
    if (editedNode_ == message)
        editedNode_ = nullptr;
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(index));
    // appendMessage put every node's message into messages_, so this finds its owner, and erasing
    // it destroys the entry.
    messages_.erase(std::find_if(messages_.begin(), messages_.end(),
                                 [message](const auto &entry) { return entry.get() == message; }));
}

void Project::sortNodes()
{
    // Only node order changes; messages_ keeps insertion order, which clipboardText, printCommand
    // and takeSnapshot walk.
    std::stable_sort(nodes_.begin(), nodes_.end(),
                     [](const MessageNode &a, const MessageNode &b) { return lessIgnoringCase(a.text, b.text); });
}

void Project::clearTree()
{
    // Tree and view state go, but messages_ and their selected flags are left as they are.
    nodes_.clear();
    hasRoot_ = false;
    rootExpanded_ = false;
    caret_.reset();
    editedNode_ = nullptr;
}

void Project::insertRoot() { hasRoot_ = true; }

void Project::clearSelection()
{
    for (const auto &entry : messages_)
        entry->selected = false;
}

bool Project::renameEditedNode(std::string_view text)
{
    if (!editedNode_)
        return false;
    // Changes only the text shown in the tree, not the message's title.
    nodes_[nodeIndex(editedNode_)].text.assign(text);
    return true;
}

// --- selection and the editor ---------------------------------------------------

void Project::windowFirstShown()
{
    editor_.showMessage(nullptr);
    editedNode_ = nullptr;
    // Selecting a node and the commands below enable these again.
    for (int command : {ID_EDIT_MESSAGE, ID_FILE_PRINT, ID_FILE_SAVE, ID_EDIT_SELECT_ALL, ID_FILE_SAVE_AS, ID_EDIT_COPY,
                        ID_EDIT_PASTE, ID_EDIT_CUT, ID_ADD_NEW_MESSAGE, ID_EDIT_DELETE, ID_EDIT_UNDO, ID_UPLOAD,
                        ID_STOP_CONNECTION})
        enable(command, false);
}

void Project::setTreeFocus(bool hasFocus)
{
    treeHasFocus_ = hasFocus;
    if (hasFocus) {
        // While the tree has focus Undo means project undo; otherwise it is the editor's undo,
        // offered only once the project has a path.
        enable(ID_EDIT_UNDO, !snapshotEmpty());
        if (caret_)
            enable(ID_FILE_PRINT, true);
    } else {
        enable(ID_EDIT_UNDO, !projectPath_.isEmpty() && !editor_.undoHistoryEmpty());
        enable(ID_FILE_PRINT, false);
    }
}

Project::EditorSave Project::askEditorToSave()
{
    MessageDef *shown = editor_.currentMessage();
    // The copy taken before saving lets a form saved unchanged be told apart from one that
    // changed.
    std::optional<MessageDef> before;
    if (shown)
        before = *shown;
    if (!editor_.saveMessage(true))
        return EditorSave::Refused;
    // before has a value whenever shown is non-null, as the test stops at !shown; saving that
    // switched the editor to another message also counts as Unchanged.
    if (!shown || editor_.currentMessage() != shown || *shown == *before)
        return EditorSave::Unchanged;
    // The message has changed since the last save of the project, which must
    // now be saved (or the save question asked) before it is dropped.
    modified_ = true;
    return EditorSave::Stored;
}

bool Project::showSelectedInEditor(std::optional<TreeNode> node)
{
    // With no node given, the caret is used; false means the editor refused, and callers then drop
    // their command.
    if (!node)
        node = caret_;
    // With the caret on the root (or nowhere) the editor still shows the last
    // message, and the form may hold edits to it: Save, Upload and the rest
    // must not go on without them.
    if (!node || !node->message)
        return askEditorToSave() != EditorSave::Refused;
    if (askEditorToSave() == EditorSave::Refused)
        return false;
    // Sorting here puts a node whose text changed during editing back in its place before the next
    // message is shown.
    sortNodes();
    editor_.showMessage(&node->message->def);
    editedNode_ = node->message;
    enable(ID_EDIT_MESSAGE, true);
    return true;
}

bool Project::selectNode(TreeNode node, KeyModifiers modifiers)
{
    // The root: no selection, and the commands that need a message go off.
    if (!node.message) {
        clearSelection();
        for (int command : {ID_FILE_PRINT, ID_EDIT_DELETE, ID_EDIT_COPY, ID_EDIT_CUT})
            enable(command, false);
        caret_ = node;
        return true;
    }
    // On refusal the caret and selection stay as they were.
    if (!showSelectedInEditor(node))
        return false;
    caret_ = node;
    // Ctrl toggles; deselecting the clicked node also drops the caret, so Delete does nothing
    // until the next click.
    if (modifiers.ctrl) {
        if (node.message->selected) {
            node.message->selected = false;
            caret_.reset();
        } else {
            node.message->selected = true;
        }
    } else if (modifiers.shift) {
        // Selects from the first selected node in tree order to the clicked one: with nodes 0 to 5
        // and 1 and 4 selected, shift-click on 3 selects 1 to 3 and drops 4; with none selected
        // only the clicked node is selected.
        const std::size_t target = nodeIndex(node.message);
        std::size_t first = target;
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (nodes_[i].message->selected) {
                first = i;
                break;
            }
        }
        clearSelection();
        for (std::size_t i = std::min(first, target); i <= std::max(first, target); ++i)
            nodes_[i].message->selected = true;
    } else {
        clearSelection();
        node.message->selected = true;
    }
    for (int command : {ID_FILE_PRINT, ID_EDIT_DELETE, ID_EDIT_COPY, ID_EDIT_CUT})
        enable(command, true);
    return true;
}

// --- edit commands -------------------------------------------------------------

void Project::addNewMessage()
{
    // The snapshot follows the editor's consent, so Undo gives back the list as it was before NEW.
    if (!showSelectedInEditor())
        return;
    takeSnapshot();
    auto entry = std::make_unique<MessageEntry>();
    entry->def.setTitle("NEW");
    // First in the tree, so it sits at the top until the next sort.
    MessageEntry *message = appendMessage(std::move(entry), true);
    clearSelection();
    message->selected = true;
    setCaretByProgram(TreeNode{message});
    // Without an argument this shows the caret's node, so it relies on setCaretByProgram having
    // put the caret on the new message.
    showSelectedInEditor();
    modified_ = true;
    enable(ID_UPLOAD, true);
}

void Project::editMessageCommand()
{
    if (editor_.currentMessage())
        editor_.allowEdit();
    // Modified as soon as editing is allowed, before anything is typed; the command stays off
    // until showSelectedInEditor turns it on.
    modified_ = true;
    enable(ID_EDIT_MESSAGE, false);
}

std::string Project::clipboardText()
{
    std::string all, one;
    // Selected messages go out in messages_ order, not in sorted tree order.
    for (const auto &entry : messages_) {
        if (!entry->selected)
            continue;
        writeMessageDef(entry->def, one);
        all += one;
    }
    return all;
}

std::optional<std::string> Project::printCommand()
{
    // nullopt when the editor refuses, an empty string when nothing is selected.
    if (askEditorToSave() == EditorSave::Refused)
        return std::nullopt;
    std::vector<const MessageDef *> selected;
    for (const auto &entry : messages_)
        if (entry->selected)
            selected.push_back(&entry->def);
    return selected.empty() ? std::string() : assemblePrintText(selected);
}

void Project::copyCommand()
{
    const std::string text = clipboardText();
    if (!text.empty())
        clipboard_.setText(text);
}

void Project::cutCommand()
{
    // The snapshot comes first so Undo brings the cut messages back, and the copy runs while they
    // still exist; unlike Delete there is no question and no caret test.
    takeSnapshot();
    copyCommand();
    deleteSelected();
}

void Project::deleteCommand()
{
    // The caret must be on a message, yet every selected message is deleted, not just the caret's.
    if (!caret_ || !caret_->message)
        return;
    if (prompter_.ask(texts::deleteSelectedMessages(), ButtonSet::YesNo) != Button::Yes)
        return;
    takeSnapshot();
    deleteSelected();
    if (messages_.empty())
        enable(ID_UPLOAD, false);
}

void Project::deleteSelected()
{
    // Pointers are gathered first, because removeNode erases from nodes_ and would upset a loop
    // over it.
    std::vector<MessageEntry *> doomed;
    for (const MessageNode &node : nodes_)
        if (node.message->selected)
            doomed.push_back(node.message);
    for (MessageEntry *message : doomed) {
        // The editor lets go of the definition before its entry is destroyed.
        if (editor_.currentMessage() == &message->def)
            editor_.showMessage(nullptr);
        removeNode(message);
        modified_ = true;
    }
    // removeNode has moved the caret to a survivor, which becomes the selection: deleting nodes 2
    // and 3 of 0 to 5 with the caret on 2 moves it to 3, then to 4.
    if (caret_ && caret_->message) {
        caret_->message->selected = true;
        showSelectedInEditor();
    }
}

void Project::selectAllCommand()
{
    for (const auto &entry : messages_)
        entry->selected = true;
}

void Project::pasteCommand()
{
    // Taken before the clipboard is read, so Undo afterwards gives back the list as it was before
    // the paste.
    takeSnapshot();
    const std::optional<std::string> clipboard = clipboard_.text();
    if (!clipboard)
        return;
    const std::string_view text(*clipboard);
    std::size_t pos = 0;
    // Each message ends in a form feed, and blanks after it are skipped: "A\f\n B\f" gives two
    // blocks; "A\fB" gives one, and B is ignored.
    while (pos < text.size()) {
        const std::size_t formFeed = text.find('\f', pos);
        if (formFeed == std::string_view::npos)
            break; // text after the last form feed is not a message
        const std::string_view block = text.substr(pos, formFeed - pos);
        pos = skipSpace(text, formFeed + 1);

        auto entry = std::make_unique<MessageEntry>();
        parseMessageBlock(entry->def, block, context_);
        // A piece without a title cannot become a message: it would be
        // nameless in the tree and dropped by the next Open.
        if (entry->def.title().empty()) {
            reportError(context_, ErrorCode::BadCommandFormat, FileKind::General, block);
            continue;
        }
        if (!checkPastedMessage(&entry->def))
            continue;

        const std::string title = entry->def.title();
        const std::size_t comma = title.find(',');
        // The part up to and including the first comma is kept as a prefix; only the rest is
        // checked and replaced: "X,ABC" gives "X," and "ABC", and with no comma the prefix is
        // empty.
        const std::string header = comma == std::string::npos ? std::string() : title.substr(0, comma + 1);
        const std::string bare = title.substr(header.size());
        QString prompt;
        // A taken title is reported before a built-in one.
        if (!isTitleUnique(bare, nullptr))
            prompt = texts::titleTaken().arg(latin1(bare));
        else if (isBuiltInTitle(bare))
            prompt = texts::titleBuiltIn().arg(latin1(bare));
        if (!prompt.isEmpty()) {
            // Each attempt is checked with checkNewTitle; Cancel, or setTitle rejecting prefix
            // plus new title, drops this message and goes on with the next block.
            const auto chosen = prompter_.askNewTitle(prompt, latin1(bare), [this](const QString &typed) {
                return checkNewTitle(typed);
            });
            if (!chosen || !entry->def.setTitle(header + chosen->toLatin1().toStdString()))
                continue;
        }
        appendMessage(std::move(entry), false);
        modified_ = true;
    }
    // Sorted once after all blocks, with the root expanded.
    sortNodes();
    rootExpanded_ = true;
    // Upload goes on whenever the tree has nodes, even if no block was pasted.
    if (!nodes_.empty())
        enable(ID_UPLOAD, true);
}

std::optional<TitleProblem> Project::checkNewTitle(const QString &typed) const
{
    // Exactly three ASCII letters of either case: "AB1" gets the format text with OK and Cancel; a
    // taken "ABC" gets the taken text with OK only.
    const bool letters = typed.size() == 3 && std::all_of(typed.begin(), typed.end(), [](QChar c) {
                             return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                    (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
                         });
    if (!letters)
        return TitleProblem{texts::kelvornTitleFormat(), ButtonSet::OkCancel};
    const std::string title = typed.toLatin1().toStdString();
    if (!isTitleUnique(title, nullptr))
        return TitleProblem{texts::titleTaken().arg(typed), ButtonSet::Ok};
    if (isBuiltInTitle(title))
        return TitleProblem{texts::titleBuiltIn().arg(typed), ButtonSet::Ok};
    return std::nullopt;
}

// --- project undo --------------------------------------------------------------

void Project::clearSnapshot()
{
    snapshot_.clear();
    snapshotCaret_.reset();
}

void Project::takeSnapshot()
{
    clearSnapshot();
    // Without a caret the old copy is still dropped, so Undo has nothing to restore.
    if (!caret_)
        return;
    const MessageEntry *caretMessage = caret_->message;
    snapshot_.reserve(messages_.size());
    for (const auto &entry : messages_) {
        if (entry.get() == caretMessage)
            snapshotCaret_ = snapshot_.size();
        snapshot_.push_back(*entry);
    }
    // Undo's state is only touched while it means project undo.
    if (treeHasFocus_)
        enable(ID_EDIT_UNDO, !snapshot_.empty());
}

bool Project::restoreSnapshot()
{
    if (snapshot_.empty())
        return false;
    // The form's edits would vanish with the message it shows, so the editor
    // asks first, as it does when the caret moves. Edits the user chose to
    // keep are a change made after the copy: this Undo stops there rather
    // than throw them away the moment they were kept.
    if (askEditorToSave() != EditorSave::Unchanged)
        return false;
    // Equal lengths and equal definitions, pair by pair in messages_ order, mean the restore
    // changes nothing, and modified_ is left alone.
    const bool sameList = std::equal(snapshot_.begin(), snapshot_.end(), messages_.begin(), messages_.end(),
                                     [](const MessageEntry &copy, const std::unique_ptr<MessageEntry> &entry) {
                                         return copy.def == entry->def;
                                     });
    // The editor lets go before the entries are destroyed; removing nodes one by one leaves the
    // caret on the root.
    editor_.showMessage(nullptr);
    editedNode_ = nullptr;
    while (!nodes_.empty())
        removeNode(nodes_.front().message);
    messages_.clear();
    for (std::size_t i = 0; i < snapshot_.size(); ++i) {
        MessageEntry *message = appendMessage(std::make_unique<MessageEntry>(snapshot_[i]), false);
        // Only the copy of the entry that held the caret gets it back; otherwise the caret stays
        // on the root, and the editor, now empty, makes showSelectedInEditor's save check return
        // Unchanged.
        if (snapshotCaret_ == i) {
            setCaretByProgram(TreeNode{message});
            showSelectedInEditor(TreeNode{message});
        }
    }
    sortNodes();
    // The copy serves once; Undo stays off until the next snapshot.
    clearSnapshot();
    enable(ID_EDIT_UNDO, false);
    if (!sameList)
        modified_ = true;
    return true;
}

} // namespace rvf
