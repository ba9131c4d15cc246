/*
 * Holds the form state of the message being edited: the title split into header text and title,
 * the commands, the description, a ParameterTree and the option controls. It also decides which
 * controls are enabled and keeps an undo stack of typing, selection and tree edits. showMessage
 * loads a MessageDef, leaves edit mode and clears the undo history. Each edit checks isEnabled,
 * changes the form, may push an EditorRecord, marks the message modified and emits stateChanged.
 * Option text is held pending and must be committed before the selection, tree or coding changes;
 * a refusal stops that action. saveMessage validates the form and then writes it back with
 * storeInto.
 */
#include "MessageEditor.h"

#include "NewTitleRules.h"
#include "Project.h"
#include "SampleValues.h"
#include "TypeTables.h"

#include <QUndoCommand>
#include <algorithm>
#include <functional>

namespace rvf {

namespace {

// Limits undo history to this many records. It is set in the constructor because QUndoStack
// accepts a new limit only while the stack is empty.
constexpr int kUndoLimit = 100;

QString fromBytes(std::string_view bytes)
{
    // Latin-1 maps each byte to one character, so bytes read here return unchanged through
    // toBytes.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString fromOwned(const OwnedText &text) { return text ? fromBytes(*text) : QString(); }

std::string toBytes(const QString &text)
{
    // toLatin1 replaces characters beyond 0xFF with '?', which is why saveMessage checks isLatin1
    // before anything is stored.
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool isLatin1(const QString &text)
{
    // True when every UTF-16 unit is at most 0xFF; an empty text passes.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}


bool isAsciiLetter(QChar c)
{
    // ASCII only; accented Latin-1 letters do not count.
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool lessIgnoringCase(const QString &a, const QString &b)
{
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    // Orders texts ignoring case and breaks ties by case, so of "abc" and "ABC", "ABC" sorts first
    // ('A' is 0x41, 'a' is 0x61).
    return folded != 0 ? folded < 0 : a < b;
}

// The conversion, its text and its format variant belong to one coding. With
// the other coding every element takes that coding's default conversion, and
// nothing of the old coding stays behind to be written into the message file
// (a word the new coding does not know, or an ASCII format variant).
void takeCodingDefaults(ParameterTree &tree, bool binary)
{
    // Every item loses its conversion, format variant and conversion text. Only items with a
    // non-counter data field that are not constants get the new default; all others stay at -1.
    tree.forEachItem([binary](MessageItem &item) {
        item.conversion = -1;
        item.formatIndex = -1;
        item.conversionText.clear();
        if (item.dataField && !item.dataField->isCounter && !item.has(ItemFlags::Constant))
            item.conversion = binary ? defaultBinaryConversion(item.dataField->type)
                                     : defaultAsciiConversion(item.dataField->type);
    });
}

} // namespace

// Upper-cases ASCII a-z only; for example, "gpé1" becomes "GPé1".
QString titleCapitals(const QString &typed)
{
    QString out = typed;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

// --- undo records ---------------------------------------------------------------
//
// A record holds the state before and after one change and how to put either
// back. It is taken after the change it undoes, so the first redo(), which
// QUndoStack::push calls, has nothing to do.

template <typename State>
class EditorRecord : public QUndoCommand {
public:
    using Restore = std::function<void(const State &state, bool undoing)>;
    // restore is given the state to put back and whether this is an undo, so the caller can
    // restore a cursor selection only when undoing.
    EditorRecord(const QString &what, State before, State after, Restore restore)
        : before_(std::move(before)), after_(std::move(after)), restore_(std::move(restore))
    {
        setText(what);
    }
    void undo() override { restore_(before_, true); }
    void redo() override
    {
        // std::exchange returns true only on the first call. Later redos, after an undo, apply
        // after_.
        if (std::exchange(first_, false))
            return;
        restore_(after_, false);
    }

private:
    State before_, after_;
    Restore restore_;
    bool first_ = true;
};

namespace {
// The before state keeps the field's selection so that undo can put the cursor back. The after
// state keeps -1.
struct TypedText {
    QString text;
    int start = -1, end = -1; // the selection of the field at the change
};
} // namespace

// --- the form ---------------------------------------------------------------------

MessageEditor::MessageEditor(Prompter &prompter, MainFrameLink &frame, HeaderStore &headers)
    : prompter_(prompter), frame_(frame), headerStore_(headers)
{
    undoStack_.setUndoLimit(kUndoLimit);
}

// Headers remembered during the session are written when the editor goes away.
MessageEditor::~MessageEditor() { saveRememberedHeaders(); }

// Empty entries are dropped, and the store is written only when the list differs from the one last
// loaded or saved.
void MessageEditor::saveRememberedHeaders()
{
    QStringList kept;
    for (const QString &header : headerTexts_)
        if (!header.isEmpty())
            kept.append(header);
    if (kept == storedHeaders_)
        return;
    headerStore_.save(kept);
    storedHeaders_ = kept;
}

void MessageEditor::setProject(Project *project)
{
    project_ = project;
    // With a null project the available tree is cleared instead of built.
    rebuildAvailableTree();
}

// Stored texts are merged into the ones already remembered, and sorted and checked for duplicates
// by rememberHeader.
void MessageEditor::loadRememberedHeaders()
{
    storedHeaders_ = headerStore_.load();
    for (const QString &header : storedHeaders_)
        rememberHeader(header);
    refresh();
}

void MessageEditor::rememberHeader(const QString &header)
{
    if (header.isEmpty())
        return;
    // The same text ignoring case counts as remembered; a text that merely
    // begins like a remembered one does not.
    for (const QString &known : headerTexts_)
        if (QString::compare(known, header, Qt::CaseInsensitive) == 0)
            return;
    // Insertion with upper_bound keeps headerTexts_ sorted by lessIgnoringCase.
    headerTexts_.insert(std::upper_bound(headerTexts_.begin(), headerTexts_.end(), header, lessIgnoringCase),
                        header);
}

void MessageEditor::refresh() { emit stateChanged(); }

void MessageEditor::setModified() { modified_ = true; }

void MessageEditor::requestFocus(Control control, int start, int end)
{
    // lastFocus_ records the control asked for, whether or not the view follows.
    lastFocus_ = control;
    emit focusRequested(control, start, end);
}

// --- showing ----------------------------------------------------------------------

void MessageEditor::showMessage(MessageDef *message)
{
    current_ = message;
    // With no message every text and option is cleared; the message type and header kind keep
    // their previous values.
    if (!message) {
        tree_.clear();
        description_.clear();
        title_.clear();
        storedTitle_.clear();
        headerText_.clear();
        dataType_.clear();
        dataDescription_.clear();
        formatLine_.clear();
        queryCommand_.clear();
        setCommand_.clear();
        optionalChecked_ = false;
        confirmation_ = false;
        clearOptions(options_);
    } else {
        const QString stored = fromBytes(message->title());
        type_ = message->has(MessageFlags::Binary) ? MessageType::Binary : MessageType::Ascii;
        const qsizetype comma = stored.indexOf(QLatin1Char(','));
        // Only a comma after at least one character splits the stored title. "HD,POS" gives header
        // "HD" and title "POS", while ",POS" stays whole as the title.
        if (comma > 0) {
            headerText_ = stored.left(comma);
            rememberHeader(headerText_);
            title_ = stored.mid(comma + 1);
        } else {
            headerText_.clear();
            title_ = stored;
        }
        storedTitle_ = title_;
        if (message->has(MessageFlags::KelvornHeader)) {
            headerKind_ = HeaderKind::Kelvorn;
            // The maker's header text is offered, but the stored title keeps
            // its form: a bare title stays bare (its header text empty) until
            // the user chooses a header kind. Saving any edit would otherwise
            // rename the message, and the receiver would send another sentence.
            rememberHeader(QString::fromLatin1(kKelvornHeaderText));
            // For the maker's header the commands are always generated from the title, never read
            // from the message.
            generateCommands();
        } else {
            headerKind_ = HeaderKind::Other;
            queryCommand_ = fromOwned(message->queryCommand);
            setCommand_ = fromOwned(message->setCommand);
            // For another header, commands are generated only when both stored commands are empty.
            if (queryCommand_.isEmpty() && setCommand_.isEmpty())
                generateCommands();
        }
        // The confirmation box is on for the maker's header, or when the message has either
        // acknowledgment text.
        confirmation_ = message->has(MessageFlags::KelvornHeader) || message->ack || message->nak;
        description_ = fromOwned(message->description);
        tree_.load(*message);
        rebuildFormatLine();
    }
    // Pending option text of the previous message is dropped, the form is read-only again, and
    // undo cannot reach back into the previous message.
    optionsPending_ = false;
    showSelectedElement();
    modified_ = false;
    editAllowed_ = false;
    undoStack_.clear();
    updateUndoCommand();
    emit parameterTreeReset();
    refresh();
}

void MessageEditor::selectKelvornHeaderText()
{
    headerText_ = QString::fromLatin1(kKelvornHeaderText);
    rememberHeader(headerText_);
}

void MessageEditor::generateCommands()
{
    if (headerKind_ == HeaderKind::Other) {
        // For another header both commands equal the title: "POS" gives "POS" twice. The maker's
        // header prefixes the title with fixed texts.
        queryCommand_ = title_;
        setCommand_ = title_;
    } else {
        queryCommand_ = QStringLiteral("$PKELQ,%1").arg(title_);
        setCommand_ = QStringLiteral("$PKELS,RVF,%1").arg(title_);
    }
}

void MessageEditor::rebuildFormatLine()
{
    // Called after every change to the header text, title, coding or tree, so the line shown
    // always matches the form.
    formatLine_ = messageFormatLine(toBytes(headerText_), toBytes(title_), binary(), tree_);
}

void MessageEditor::showSelectedElement()
{
    const ParamNode *node = tree_.selectedNode();
    if (tree_.empty() || !node) {
        // Nothing to show: no options of a message shown before may remain.
        clearOptions(options_);
        optionalChecked_ = false;
        // With a non-empty tree but nothing selected, the data texts are kept and only the options
        // are cleared.
        if (tree_.empty()) {
            dataType_.clear();
            dataDescription_.clear();
        }
        return;
    }
    // Only a leaf with an item can show the Optional check.
    optionalChecked_ = node->item && node->children.empty() && node->item->has(ItemFlags::Optional);
    const DataField *field = node->item ? node->item->dataField : nullptr;
    if (field) {
        dataDescription_ = fromOwned(field->description);
        dataType_ = QString::fromStdString(availableTypeText(*field));
    } else {
        dataDescription_ = QString::fromLatin1(kNoData);
        dataType_.clear();
    }
    MessageItem *item = tree_.selectedItem();
    // A constant's options are not kept in the message file: offering them
    // would lose every edit at the next save.
    if (item && item->has(ItemFlags::Constant))
        item = nullptr;
    showOptions(options_, item, binary());
    optionsPending_ = false;
}

void MessageEditor::allowEdit()
{
    // Edit mode needs a message to edit.
    if (!current_)
        return;
    editAllowed_ = true;
    refresh();
}

void MessageEditor::leaveEditMode()
{
    editAllowed_ = false;
    refresh();
}

void MessageEditor::cancel()
{
    // The MessageDef is written only by saving, so reloading it discards every unsaved edit.
    showMessage(current_);
}

// --- enabling ---------------------------------------------------------------------

bool MessageEditor::isEnabled(Control control) const
{
    // The available tree and its mode switches work with or without a message and outside edit
    // mode.
    const bool hasAvailable = !available_.empty();
    switch (control) {
    case Control::AvailableTree:
    case Control::ListMode:
    case Control::TreeMode:
        return hasAvailable;
    default:
        break;
    }
    // Outside edit mode only the parameter tree is enabled, for browsing, and only while a message
    // is shown.
    if (!current_ || !editAllowed_)
        return control == Control::ParameterTree && current_ != nullptr;

    const ParamNode *node = tree_.selectedNode();
    const bool other = headerKind_ == HeaderKind::Other;
    switch (control) {
    case Control::SaveMessage:
        return modified_;
    case Control::HeaderText:
    case Control::QueryCommand:
    case Control::SetCommand:
    case Control::Confirmation:
        // The maker's header fixes the header text, commands and confirmation, so these controls
        // are enabled only for another header.
        return other;
    case Control::HeaderKind:
    case Control::MessageType:
    case Control::ParameterTree:
    case Control::Cancel:
    case Control::Title:
    case Control::Description:
        return true;
    case Control::AddToList:
        // Only a leaf carrying a data field can be added.
        return selectedAvailable_ && selectedAvailable_->children.empty() && selectedAvailable_->field;
    case Control::Optional:
        // Constants cannot be marked optional.
        return tree_.canSetOptional() && !node->item->has(ItemFlags::Constant);
    case Control::Remove:
        return tree_.canRemove();
    case Control::Up:
        return tree_.canMoveUp();
    case Control::Down:
        return tree_.canMoveDown();
    case Control::ConvertTo:
        // Each option control needs a selected node and the flag that showOptions set for it.
        return node && options_.convertToEnabled;
    case Control::Format:
        return node && options_.formatEnabled;
    case Control::DigitsBefore:
        return node && options_.digitsBeforeEnabled;
    case Control::DigitsAfter:
        return node && options_.digitsAfterEnabled;
    case Control::MandatorySign:
        return node && options_.mandatorySignEnabled;
    case Control::Multiplier:
        return node && options_.multiplierEnabled;
    // Handled by the first switch, which already returned; listed here only to cover every
    // enumerator.
    case Control::AvailableTree:
    case Control::ListMode:
    case Control::TreeMode:
        break;
    }
    return false;
}

// --- fields -----------------------------------------------------------------------

MessageEditor::Control MessageEditor::controlOf(TextField field)
{
    switch (field) {
    case TextField::Title:
        return Control::Title;
    case TextField::HeaderText:
        return Control::HeaderText;
    case TextField::Description:
        return Control::Description;
    case TextField::QueryCommand:
        return Control::QueryCommand;
    case TextField::SetCommand:
        return Control::SetCommand;
    case TextField::DigitsBefore:
        return Control::DigitsBefore;
    case TextField::DigitsAfter:
        return Control::DigitsAfter;
    case TextField::Multiplier:
        break;
    }
    return Control::Multiplier;
}

QString MessageEditor::text(TextField field) const
{
    switch (field) {
    case TextField::Title:
        return title_;
    case TextField::HeaderText:
        return headerText_;
    case TextField::Description:
        return description_;
    case TextField::QueryCommand:
        return queryCommand_;
    case TextField::SetCommand:
        return setCommand_;
    case TextField::DigitsBefore:
        return QString::fromStdString(options_.digitsBefore);
    case TextField::DigitsAfter:
        return QString::fromStdString(options_.digitsAfter);
    case TextField::Multiplier:
        break;
    }
    return QString::fromStdString(options_.multiplier);
}

namespace {
// Callers pass only option fields; anything else maps to Multiplier.
OptionField optionFieldOf(MessageEditor::TextField field)
{
    switch (field) {
    case MessageEditor::TextField::DigitsBefore:
        return OptionField::DigitsBefore;
    case MessageEditor::TextField::DigitsAfter:
        return OptionField::DigitsAfter;
    default:
        return OptionField::Multiplier;
    }
}
} // namespace

void MessageEditor::setText(TextField field, const QString &typed, int start, int end)
{
    // Title and commands are forced to ASCII capitals before the comparison, so typing "pos" over
    // "POS" records nothing.
    if (!isEnabled(controlOf(field)))
        return;
    const bool forced = field == TextField::Title || field == TextField::QueryCommand ||
                        field == TextField::SetCommand;
    const QString value = forced ? titleCapitals(typed) : typed;
    const QString before = text(field);
    if (value == before)
        return;
    lastFocus_ = controlOf(field);
    // restoring_ is false here, so the field is written without a focus request.
    restoreText(field, value, -1, -1);
    pushRecord(new EditorRecord<TypedText>(
        QStringLiteral("Typing"), TypedText{before, start, end}, TypedText{value},
        [this, field](const TypedText &state, bool undoing) {
            // Redo restores the text without a selection, because the after state carries -1.
            restoreText(field, state.text, undoing ? state.start : -1, undoing ? state.end : -1);
        }));
    setModified();
    refresh();
}

void MessageEditor::restoreText(TextField field, const QString &value, int start, int end)
{
    const Control control = controlOf(field);
    // During undo or redo the view is sent to the field and its old selection.
    if (restoring_)
        requestFocus(control, start, end);
    // A field disabled now is left as it is. For example, undoing a header text edit after
    // switching to the maker's header changes nothing.
    if (!isEnabled(control))
        return;
    switch (field) {
    case TextField::Title:
        title_ = value;
        rebuildFormatLine();
        break;
    case TextField::HeaderText:
        headerText_ = value;
        rebuildFormatLine();
        break;
    case TextField::Description:
        description_ = value;
        break;
    case TextField::QueryCommand:
        queryCommand_ = value;
        break;
    case TextField::SetCommand:
        setCommand_ = value;
        break;
    case TextField::DigitsBefore:
    case TextField::DigitsAfter:
    case TextField::Multiplier:
        // The digit fields take digits only; the multiplier is checked when
        // the field is left.
        optionText(options_, optionFieldOf(field)) = toBytes(value);
        // The option text is only held here; commitPendingOptions parses it into the element
        // later.
        optionsPending_ = true;
        break;
    }
}

void MessageEditor::chooseHeaderKind(HeaderKind kind)
{
    if (!isEnabled(Control::HeaderKind) || kind == headerKind_)
        return;
    headerKind_ = kind;
    // Switching back to another header keeps the header text and confirmation. Regenerating the
    // commands overwrites any typed ones, and the change is not recorded for undo.
    if (kind == HeaderKind::Kelvorn) {
        selectKelvornHeaderText();
        // The maker's header always carries its acknowledgments.
        confirmation_ = true;
    }
    generateCommands();
    rebuildFormatLine();
    setModified();
    refresh();
}

void MessageEditor::chooseMessageType(MessageType type)
{
    if (!isEnabled(Control::MessageType) || type == type_)
        return;
    // Pending option text belongs to the old coding, so it is committed first. If it is refused,
    // the type stays unchanged.
    if (!commitPendingOptions())
        return;
    type_ = type;
    takeCodingDefaults(tree_, binary());
    showSelectedElement();
    // showSelectedElement may have checked Optional for the selected leaf; in binary the check is
    // cleared.
    if (type == MessageType::Binary)
        optionalChecked_ = false;
    rebuildFormatLine();
    setModified();
    refresh();
}

void MessageEditor::setConfirmation(bool on)
{
    if (!isEnabled(Control::Confirmation) || on == confirmation_)
        return;
    confirmation_ = on;
    setModified();
    refresh();
}

// --- the parameter tree --------------------------------------------------------------

bool MessageEditor::selectParameter(std::optional<NodePath> path)
{
    // Returns false for a path not in the tree or when pending option text is refused. Selecting
    // the current path again returns true and does nothing.
    if (path && !tree_.node(*path))
        return false;
    if (path == tree_.selection())
        return true;
    // The option field being left keeps its value in the element it belongs to.
    if (!commitPendingOptions())
        return false;
    const int before = tree_.selection() ? tree_.displayIndex(*tree_.selection()) : -1;
    tree_.select(path);
    // Selection changes are recorded by display index, and only in edit mode, so browsing a
    // read-only message leaves no history.
    if (editAllowed_ && current_)
        pushRecord(new EditorRecord<int>(QStringLiteral("Selection"), before, path ? tree_.displayIndex(*path) : -1,
                                         [this](const int &index, bool) { restoreSelection(index); }));
    showSelectedElement();
    refresh();
    return true;
}

void MessageEditor::showSelectedElementAgain()
{
    // Option text typed but not yet stored belongs to the element shown; it
    // is stored (or refused, with its message) when its field is left.
    if (optionsPending_ || tree_.empty() || !tree_.selectedNode())
        return;
    showSelectedElement();
    refresh();
}

void MessageEditor::setParameterExpanded(int top, bool expanded)
{
    tree_.setExpanded(top, expanded);
}

bool MessageEditor::treeEdit(bool (ParameterTree::*edit)())
{
    if (!editAllowed_ || !current_ || !commitPendingOptions())
        return false;
    // The tree is copied before the edit for the undo record; an edit that reports false records
    // nothing.
    ParameterTree before = tree_;
    if (!(tree_.*edit)())
        return false;
    const QString what = edit == &ParameterTree::remove   ? QStringLiteral("Remove")
                         : edit == &ParameterTree::moveUp ? QStringLiteral("Up")
                                                          : QStringLiteral("Down");
    pushTreeRecord(what, std::move(before));
    setModified();
    showSelectedElement();
    rebuildFormatLine();
    emit parameterTreeReset();
    refresh();
    return true;
}

bool MessageEditor::removeParameter() { return isEnabled(Control::Remove) && treeEdit(&ParameterTree::remove); }
bool MessageEditor::moveParameterUp() { return isEnabled(Control::Up) && treeEdit(&ParameterTree::moveUp); }
bool MessageEditor::moveParameterDown() { return isEnabled(Control::Down) && treeEdit(&ParameterTree::moveDown); }

bool MessageEditor::addParameter(const DataField &field)
{
    if (!editAllowed_ || !current_ || !commitPendingOptions())
        return false;
    ParameterTree before = tree_;
    // A refusal is shown to the user and nothing is recorded.
    if (auto refusal = tree_.add(field)) {
        prompter_.notify(fromBytes(*refusal));
        return false;
    }
    pushTreeRecord(QStringLiteral("Add"), std::move(before));
    setModified();
    showSelectedElement();
    rebuildFormatLine();
    emit parameterTreeReset();
    refresh();
    return true;
}

bool MessageEditor::addSelectedAvailable()
{
    if (!isEnabled(Control::AddToList))
        return false;
    // isEnabled(AddToList) guarantees a selected leaf with a field. The selection is cleared
    // before adding, so the data texts shown afterwards come from the parameter tree.
    const DataField *field = selectedAvailable_->field;
    selectedAvailable_ = nullptr;
    const bool added = addParameter(*field);
    // The data item's texts follow the parameter tree's selection again, and
    // the user goes on choosing in the available tree.
    showSelectedElement();
    requestFocus(Control::AvailableTree);
    refresh();
    return added;
}

void MessageEditor::setOptional(bool on)
{
    if (!isEnabled(Control::Optional))
        return;
    // Not recorded on the undo stack.
    tree_.setOptional(on);
    optionalChecked_ = on;
    rebuildFormatLine();
    setModified();
    emit parameterTreeReset();
    refresh();
}

// --- options ------------------------------------------------------------------------

void MessageEditor::chooseConversion(int entry)
{
    MessageItem *item = tree_.selectedItem();
    if (!isEnabled(Control::ConvertTo) || !item || entry == options_.convertToIndex)
        return;
    // showOptions rewrites the digit and multiplier texts from the item, so pending text is
    // committed first.
    if (!commitPendingOptions())
        return;
    rvf::chooseConversion(options_, *item, binary(), entry);
    setModified();
    refresh();
}

void MessageEditor::chooseFormat(int position)
{
    MessageItem *item = tree_.selectedItem();
    if (!isEnabled(Control::Format) || !item || position == options_.formatIndex)
        return;
    // chooseFormat leaves the digit and multiplier texts alone, so pending text may stay pending
    // here.
    rvf::chooseFormat(options_, *item, binary(), position);
    setModified();
    refresh();
}

void MessageEditor::setMandatorySign(bool on)
{
    MessageItem *item = tree_.selectedItem();
    if (!isEnabled(Control::MandatorySign) || !item || on == options_.mandatorySign)
        return;
    rvf::setMandatorySign(options_, *item, on);
    rebuildFormatLine();
    tree_.rebuildLabels();
    setModified();
    refresh();
}

bool MessageEditor::commitOption(OptionField field)
{
    // Returns true when there is nothing to store: no item, no data field, or the control is
    // disabled. On a refusal the typed text stays in the form for correction, and focus returns to
    // it.
    MessageItem *item = tree_.selectedItem();
    const Control control = field == OptionField::DigitsBefore  ? Control::DigitsBefore
                            : field == OptionField::DigitsAfter ? Control::DigitsAfter
                                                                : Control::Multiplier;
    if (!item || !item->dataField || !isEnabled(control))
        return true;
    if (auto refusal = storeOptionText(options_, *item, field)) {
        prompter_.notify(fromBytes(*refusal));
        requestFocus(control);
        return false;
    }
    return true;
}

bool MessageEditor::commitPendingOptions()
{
    if (!optionsPending_)
        return true;
    // Stops at the first refusal; fields stored before it stay stored, and the pending flag stays
    // set so the next attempt tries again.
    for (OptionField field : {OptionField::DigitsBefore, OptionField::DigitsAfter, OptionField::Multiplier})
        if (!commitOption(field))
            return false;
    optionsPending_ = false;
    return true;
}

// --- the available tree -----------------------------------------------------------------

void MessageEditor::rebuildAvailableTree()
{
    // The selection is dropped because the tree's nodes are built anew.
    selectedAvailable_ = nullptr;
    if (project_)
        available_.build(project_->dictionary(), availableMode_);
    else
        available_.clear();
    emit availableTreeReset();
    refresh();
}

void MessageEditor::setAvailableMode(AvailableMode mode)
{
    if (mode == availableMode_ || !isEnabled(mode == AvailableMode::List ? Control::ListMode : Control::TreeMode))
        return;
    availableMode_ = mode;
    rebuildAvailableTree();
}

void MessageEditor::selectAvailable(const AvailableNode *node)
{
    selectedAvailable_ = node;
    // Clearing the selection with null keeps the data texts. The options are cleared only once
    // pending text is stored; if it is refused they stay visible.
    if (node && node->field) {
        dataDescription_ = fromOwned(node->field->description);
        dataType_ = QString::fromStdString(availableTypeText(*node->field));
        // A data item is being chosen, not an element's options.
        if (commitPendingOptions())
            clearOptions(options_);
    }
    refresh();
}

// --- saving -------------------------------------------------------------------------------

bool MessageEditor::titleFormatOk(const QString &title) const
{
    // Exactly three characters. For example, "GP1" passes for another header but not for the
    // maker's, which takes letters only, and "GPSX" fails for both.
    if (title.size() != 3)
        return false;
    const bool kelvorn = headerKind_ == HeaderKind::Kelvorn;
    return std::all_of(title.begin(), title.end(),
                       [&](QChar c) { return isAsciiLetter(c) || (!kelvorn && isAsciiDigit(c)); });
}

bool MessageEditor::saveMessage(bool ask)
{
    // Returns true when there is nothing to save or the user declines, and false when a check
    // refuses; after a refusal modified_ stays set.
    if (!current_ || !modified_)
        return true;
    if (!commitPendingOptions())
        return false;

    if (!titleFormatOk(title_)) {
        const QString text = headerKind_ == HeaderKind::Kelvorn ? editorTexts::kelvornTitleFormat()
                                                                : editorTexts::otherTitleFormat();
        // Cancel puts the stored title back; OK sends the user to the title. Neither one saves.
        if (prompter_.ask(text, ButtonSet::OkCancel) == Button::Cancel) {
            title_ = storedTitle_;
            rebuildFormatLine();
            refresh();
        } else {
            requestFocus(Control::Title);
        }
        return false;
    }
    const std::string title = toBytes(title_);
    // current_ is passed so that the message is not compared with itself.
    if (project_ && !project_->isTitleUnique(title, current_)) {
        prompter_.notify(editorTexts::titleTaken().arg(title_));
        requestFocus(Control::Title);
        return false;
    }
    if (project_ && project_->isBuiltInTitle(title)) {
        prompter_.notify(editorTexts::titleBuiltIn().arg(title_));
        requestFocus(Control::Title);
        return false;
    }
    // Shown again, the stored title is split at its first comma: a comma in
    // the header text would move the header's end into the title.
    if (headerText_.contains(QLatin1Char(','))) {
        prompter_.notify(editorTexts::headerComma());
        requestFocus(Control::HeaderText);
        return false;
    }
    // Nothing is cut or changed silently: a stored title that does not fit,
    // or a text the message file cannot hold, is sent back to the user.
    const QString stored = storedTitle();
    // The stored title includes the header and comma, so "HD,POS" counts 6. An over-long one sends
    // focus to the header text.
    if (static_cast<std::size_t>(stored.size()) > kTitleMax) {
        prompter_.notify(editorTexts::titleTooLong().arg(stored.size()));
        requestFocus(Control::HeaderText);
        return false;
    }
    const bool other = headerKind_ != HeaderKind::Kelvorn;
    // Commands are checked only for another header, since storeInto writes them only then.
    const std::pair<const QString *, Control> texts[] = {
        {&headerText_, Control::HeaderText},
        {&description_, Control::Description},
        {other ? &queryCommand_ : nullptr, Control::QueryCommand},
        {other ? &setCommand_ : nullptr, Control::SetCommand},
    };
    for (const auto &[value, control] : texts) {
        if (value && !isLatin1(*value)) {
            const QString name = control == Control::HeaderText    ? QStringLiteral("header text")
                                 : control == Control::Description ? QStringLiteral("description")
                                 : control == Control::QueryCommand ? QStringLiteral("query command")
                                                                     : QStringLiteral("set command");
            prompter_.notify(editorTexts::notLatin1().arg(name));
            requestFocus(control);
            return false;
        }
    }
    // Declining returns true without saving, and modified_ stays set.
    if (ask && prompter_.ask(editorTexts::saveEdits().arg(title_), ButtonSet::YesNo) != Button::Yes)
        return true;

    // The snapshot is taken before the rename and storeInto change the project.
    if (project_)
        project_->takeSnapshot();
    rememberHeader(headerText_);
    const std::string storedBytes = toBytes(stored);
    if (project_)
        project_->renameEditedNode(storedBytes);
    storeInto(*current_);
    storedTitle_ = title_;
    modified_ = false;
    return true;
}

QString MessageEditor::storedTitle() const
{
    return headerText_.isEmpty() ? title_ : headerText_ + QLatin1Char(',') + title_;
}

void MessageEditor::storeInto(MessageDef &message) const
{
    // What the form has no control for stays as the message had it: its
    // direction, identifier and constants (the constants are nodes of the
    // tree), and the acknowledgments of another header.
    const bool other = headerKind_ != HeaderKind::Kelvorn;
    // Direction, identifier and acknowledgments are read before clear(). A message with neither
    // direction flag becomes Output.
    const std::uint32_t direction = message.typeFlags & (MessageFlags::Input | MessageFlags::Output);
    const std::string identifier = message.identifier();
    const OwnedText ack = message.ack;
    const OwnedText nak = message.nak;
    message.clear();

    message.setTitle(toBytes(storedTitle()));
    message.setIdentifier(identifier);
    message.typeFlags = (direction ? direction : MessageFlags::Output) |
                        (binary() ? MessageFlags::Binary : MessageFlags::Ascii) |
                        (other ? MessageFlags::OtherHeader : MessageFlags::KelvornHeader);
    if (other) {
        message.setQueryCommand(toBytes(queryCommand_));
        message.setSetCommand(toBytes(setCommand_));
    }
    message.setDescription(toBytes(description_));
    tree_.collect(message);
    // The maker's header always gets the default acknowledgment texts. Another header with
    // confirmation keeps its own non-empty texts and falls back to the defaults otherwise; without
    // confirmation none are set here.
    if (confirmation_ || !other) {
        const bool own = other;
        message.setAck(own && ack && !ack->empty() ? *ack : std::string("RIVAZ,ACK"));
        message.setNak(own && nak && !nak->empty() ? *nak : std::string("RIVAZ,NAK"));
    }
}

std::optional<MessageDef> MessageEditor::draft() const
{
    // Gives a copy with the form's edits applied; the edited message itself is not touched.
    if (!current_ || !modified_)
        return std::nullopt;
    MessageDef message = *current_;
    storeInto(message);
    return message;
}

std::string MessageEditor::sampleLine() const
{
    if (!current_)
        return {};
    // An unmodified message is sampled directly, with no copy.
    if (!modified_)
        return rvf::sampleLine(layoutOf(*current_));
    MessageDef message = *current_;
    storeInto(message);
    return rvf::sampleLine(layoutOf(message));
}

bool MessageEditor::saveCommand()
{
    // Saves without asking and refreshes so the enabling follows the result.
    const bool saved = saveMessage(false);
    refresh();
    return saved;
}

// --- undo ------------------------------------------------------------------------------------

void MessageEditor::pushRecord(QUndoCommand *record)
{
    // During undo or redo, records that restore actions would push are discarded; the record is
    // owned here, hence the delete.
    if (restoring_) {
        delete record;
        return;
    }
    // push calls redo at once, which the record skips the first time.
    undoStack_.push(record);
    updateUndoCommand();
}

void MessageEditor::pushTreeRecord(const QString &what, ParameterTree before)
{
    // The kept trees' conversions belong to the coding of this moment.
    pushRecord(new EditorRecord<ParameterTree>(
        what, std::move(before), tree_,
        [this, coding = binary()](const ParameterTree &tree, bool) { restoreTree(tree, coding); }));
}

void MessageEditor::updateUndoCommand()
{
    // With the focus on the project tree, Undo belongs to the project.
    if (project_ && project_->treeHasFocus())
        return;
    frame_.enableCommand(ID_EDIT_UNDO, undoStack_.canUndo());
}

void MessageEditor::undo()
{
    if (!undoStack_.canUndo())
        return;
    // restoring_ makes the restore actions request focus and makes pushRecord drop new records.
    // Undo and redo always mark the message modified, even when returning to the loaded state.
    restoring_ = true;
    undoStack_.undo();
    restoring_ = false;
    setModified();
    updateUndoCommand();
    refresh();
}

void MessageEditor::redo()
{
    if (!undoStack_.canRedo())
        return;
    restoring_ = true;
    undoStack_.redo();
    restoring_ = false;
    setModified();
    updateUndoCommand();
    refresh();
}

void MessageEditor::restoreTree(const ParameterTree &tree, bool binary)
{
    requestFocus(Control::ParameterTree);
    tree_ = tree;
    // The message type changed since the tree was kept.
    if (binary != this->binary())
        takeCodingDefaults(tree_, this->binary());
    showSelectedElement();
    rebuildFormatLine();
    emit parameterTreeReset();
}

void MessageEditor::restoreSelection(int displayIndex)
{
    requestFocus(Control::ParameterTree);
    tree_.select(tree_.pathAt(displayIndex));
    showSelectedElement();
}

} // namespace rvf
