#pragma once
// The message editor form as a model: the message shown, its fields, the
// parameter tree and the options of the selected element, the available data
// items, view and edit mode, which control is enabled, Save and Cancel, the
// remembered header texts and the form's own undo history. The window only
// mirrors this state and hands the user's actions to it; every rule lives here.

#include "AvailableTree.h"
#include "CoreLinks.h"
#include "FormatOptions.h"
#include "HeaderStore.h"
#include "ParameterTree.h"
#include "Prompter.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <optional>

namespace rvf {

class Project;

class MessageEditor : public QObject, public EditorLink {
    Q_OBJECT

public:
    enum class Control {
        HeaderKind, HeaderText, Title, Description, MessageType,
        ParameterTree, Up, Down, Remove, Optional,
        ConvertTo, Format, DigitsBefore, DigitsAfter, MandatorySign, Multiplier,
        AvailableTree, ListMode, TreeMode, AddToList,
        QueryCommand, SetCommand, Confirmation, SaveMessage, Cancel,
    };
    enum class TextField { Title, HeaderText, Description, QueryCommand, SetCommand, DigitsBefore, DigitsAfter, Multiplier };
    // The header kind list: the maker's header, the other kind, or nothing
    // chosen (which counts as the other kind).
    enum class HeaderKind { Kelvorn, Other, None };
    enum class MessageType { Ascii, Binary };

    static constexpr const char *kKelvornCaption = "Kelvorn";
    static constexpr const char *kOtherCaption = "Other header";
    static constexpr const char *kKelvornHeaderText = "RIVAZ";
    static constexpr const char *kNoData = "Parameter has no data.";

    MessageEditor(Prompter &prompter, MainFrameLink &frame, HeaderStore &headers);
    ~MessageEditor() override;

    // The project whose messages are edited; set once both exist.
    void setProject(Project *project);
    // Reads the remembered header texts (once, after the form is created).
    void loadRememberedHeaders();
    // Writes them back when they changed since they were read or written
    // (and so when the editor goes away).
    void saveRememberedHeaders();

    // --- EditorLink -----------------------------------------------------------
    void showMessage(MessageDef *message) override;
    MessageDef *currentMessage() const override { return current_; }
    bool saveMessage(bool ask) override;
    void allowEdit() override;
    void leaveEditMode() override;
    void rebuildAvailableTree() override;
    void undo() override;
    bool undoHistoryEmpty() const override { return !undoStack_.canUndo(); }

    void redo();
    bool canRedo() const { return undoStack_.canRedo(); }
    QUndoStack &undoStack() { return undoStack_; }

    // --- state ----------------------------------------------------------------
    bool editAllowed() const { return editAllowed_; }
    bool modified() const { return modified_; }
    // The shown message as Save Message would store it, without the checks
    // and without touching the project; nothing while the form holds no
    // edits. (A title the file cannot take is left as it was.)
    std::optional<MessageDef> draft() const;
    bool isEnabled(Control control) const;
    QString text(TextField field) const;
    HeaderKind headerKind() const { return headerKind_; }
    MessageType messageType() const { return type_; }
    bool binary() const { return type_ == MessageType::Binary; }
    bool confirmation() const { return confirmation_; }
    bool optionalChecked() const { return optionalChecked_; }
    // Sorted, ignoring case.
    const QStringList &headerTexts() const { return headerTexts_; }
    const std::string &formatLine() const { return formatLine_; }
    // The sentence the receiver would send for the message as the form holds
    // it now, with sample values (elements without data named in their
    // places); empty when no message is shown.
    std::string sampleLine() const;
    // The selected data item's type and description (or "Parameter has no data.").
    const QString &dataType() const { return dataType_; }
    const QString &dataDescription() const { return dataDescription_; }

    const ParameterTree &parameters() const { return tree_; }
    const OptionsState &options() const { return options_; }
    const AvailableTree &available() const { return available_; }
    const AvailableNode *selectedAvailable() const { return selectedAvailable_; }
    AvailableMode availableMode() const { return availableMode_; }

    // --- the user's actions -----------------------------------------------------
    // Typing into a field (or the editable header list). The selection is the
    // field's at the time of the change, kept for undo.
    void setText(TextField field, const QString &text, int selectionStart = -1, int selectionEnd = -1);
    void chooseHeaderKind(HeaderKind kind);
    void chooseMessageType(MessageType type);
    void setConfirmation(bool on);

    // The user moves the parameter tree's selection. False when the option
    // field being left holds a value it cannot take (the user was told).
    bool selectParameter(std::optional<NodePath> path);
    // The user clicks the parameter tree or gives it the focus: its selected
    // element is shown again even when the selection stays, since the
    // available tree may have shown a data item in its place meanwhile.
    void showSelectedElementAgain();
    void setParameterExpanded(int top, bool expanded);
    bool addParameter(const DataField &field);
    // "Add to Parameter List" (and a double click in the available tree).
    bool addSelectedAvailable();
    bool removeParameter();
    bool moveParameterUp();
    bool moveParameterDown();
    void setOptional(bool on);

    void chooseConversion(int entry);
    void chooseFormat(int position);
    void setMandatorySign(bool on);
    // The digit or multiplier field loses the focus: store what it holds.
    // False (and the user told why) when it cannot be taken.
    bool commitOption(OptionField field);

    void setAvailableMode(AvailableMode mode);
    void selectAvailable(const AvailableNode *node);

    // "&Save Message" and "&Cancel".
    bool saveCommand();
    void cancel();

    // The focus is given to a control (undo does this, and so does a refused
    // title); the view follows with the real widget.
    Control lastFocus() const { return lastFocus_; }

signals:
    // Anything the form shows may have changed: the view reads the state again.
    void stateChanged();
    // The parameter tree was replaced or changed its structure.
    void parameterTreeReset();
    // The available tree was rebuilt.
    void availableTreeReset();
    // Put the keyboard focus here; for a text field restored by undo, with
    // the selection it had.
    void focusRequested(MessageEditor::Control control, int selectionStart, int selectionEnd);

private:
    void setModified();
    void refresh();
    // The header text and title as one stored title.
    QString storedTitle() const;
    // Writes the form's fields and parameters into `message`.
    void storeInto(MessageDef &message) const;
    void showSelectedElement();
    void generateCommands();
    void rebuildFormatLine();
    void rememberHeader(const QString &header);
    void selectKelvornHeaderText();
    void requestFocus(Control control, int start = -1, int end = -1);
    bool commitPendingOptions();
    void pushRecord(QUndoCommand *record);
    void pushTreeRecord(const QString &what, ParameterTree before);
    void updateUndoCommand();
    void restoreText(TextField field, const QString &text, int start, int end);
    // `binary`: the coding of the kept tree's conversions.
    void restoreTree(const ParameterTree &tree, bool binary);
    void restoreSelection(int displayIndex);
    bool treeEdit(bool (ParameterTree::*edit)());
    QString &fieldRef(TextField field);
    static Control controlOf(TextField field);
    bool titleFormatOk(const QString &title) const;

    Prompter &prompter_;
    MainFrameLink &frame_;
    HeaderStore &headerStore_;
    Project *project_ = nullptr;

    MessageDef *current_ = nullptr;
    bool editAllowed_ = false;
    bool modified_ = false;
    bool restoring_ = false;

    QString title_;
    QString storedTitle_; // what Cancel of a refused title puts back
    QString headerText_;
    QString description_;
    QString queryCommand_;
    QString setCommand_;
    HeaderKind headerKind_ = HeaderKind::Kelvorn;
    MessageType type_ = MessageType::Ascii;
    bool confirmation_ = true;
    bool optionalChecked_ = false;
    QStringList headerTexts_;
    QStringList storedHeaders_; // as the store holds them
    std::string formatLine_;
    QString dataType_;
    QString dataDescription_;

    ParameterTree tree_;
    OptionsState options_;
    // Digit and multiplier texts typed but not yet stored into the element.
    bool optionsPending_ = false;

    AvailableTree available_;
    AvailableMode availableMode_ = AvailableMode::Tree;
    const AvailableNode *selectedAvailable_ = nullptr;

    QUndoStack undoStack_;
    Control lastFocus_ = Control::Title;
};

// The texts the editor shows the user; the program's own, typos included.
namespace editorTexts {
inline QString kelvornTitleFormat()
{
    return QStringLiteral("Kelvon title must be in the following format: XXX\nX- alphabetical letter.");
}
inline QString otherTitleFormat()
{
    return QStringLiteral("Title must be in the following format: XXX\nX- alphabetical letter or digit.");
}
inline QString titleTaken() { return QStringLiteral("%1 already exist, Please enter new title"); }
inline QString titleBuiltIn()
{
    return QString::fromUtf8("%1 is  an Kelvorn title, Please enter \u00e0 new message title");
}
inline QString saveEdits() { return QStringLiteral("Save edits to message %1?"); }
inline QString titleTooLong()
{
    return QStringLiteral("The header and title together are %1 characters long; a message title holds at most "
                          "254.\nShorten the header text.");
}
inline QString headerComma()
{
    return QStringLiteral("The header text holds a comma, which separates the header from the title in the stored "
                          "message.\nRemove the comma from the header text.");
}
inline QString notLatin1()
{
    return QStringLiteral("The %1 holds characters that the message file cannot store.\nUse the characters of "
                          "Western European text (Latin-1) only.");
}
} // namespace editorTexts

} // namespace rvf
