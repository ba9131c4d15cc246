// The message editor form as a user drives it: the demo project opened, a
// message selected, Edit Message, edits, Save Message; every message box
// answered from a script.

#include "BlockReader.h"
#include "EditedProject.h"
#include "MessageEditor.h"
#include "MessageFileReader.h"
#include "NewTitleRules.h"
#include "ParameterTreeModel.h"
#include "MessageWriter.h"
#include "Project.h"
#include "TypeTables.h"
#include "support/DemoProject.h"
#include "support/EditorSession.h"
#include "support/ScriptedLinks.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rvf;
using namespace rvf::test;
using Control = MessageEditor::Control;
using TextField = MessageEditor::TextField;
using HeaderKind = MessageEditor::HeaderKind;

namespace {

class EditorTest : public ::testing::Test, public EditorSession {
protected:
    // Remembered header texts are loaded before the project opens. The demo project is copied into
    // this test's own temporary directory, so saves in one test never reach another, and the
    // ASSERT stops the test before its body if the copy does not open.
    void SetUp() override
    {
        editor.loadRememberedHeaders();
        demoPath = copyDemoProject(dir.path() + "/demo");
        ASSERT_EQ(project.openProject(demoPath), OpenResult::Opened);
    }
    // Checks with the scripted prompter at the end of every test that its queue of scripted
    // answers was used up.
    void TearDown() override { prompter.expectDone(); }

    // Selects the message in the project tree and starts editing it.
    MessageDef &edit(std::string_view title)
    {
        // Returns a reference into the project's own entry, so later checks on the returned
        // MessageDef see exactly what Save Message stored there.
        MessageEntry *message = entry(title);
        EXPECT_TRUE(project.selectNode(TreeNode{message}));
        // Selecting the node only shows the message in view mode; editMessageCommand then makes
        // the form editable, which the next check confirms.
        EXPECT_EQ(editor.currentMessage(), &message->def);
        project.editMessageCommand();
        EXPECT_TRUE(editor.editAllowed());
        return message->def;
    }
    // Replaces the field's whole text in one setText call.
    void type(TextField field, const QString &text) { editor.setText(field, text); }
    // Types the text one character at a time behind what the field holds.
    void typeKeys(TextField field, const QString &keys)
    {
        // Each character is its own setText call. For "abc" behind text T the field takes T+"a",
        // T+"ab", T+"abc", and UndoSequences then undoes these one at a time.
        for (QChar key : keys)
            editor.setText(field, editor.text(field) + key);
    }
    const DataField &data(std::string_view id)
    {
        // Looks the id up in the opened project's dictionary; the returned field is what
        // addParameter takes in these tests.
        const DataField *field = project.dictionary().find(id);
        EXPECT_TRUE(field) << id;
        return *field;
    }
    // Flattens the editor's two-level parameter tree into one list with member labels indented by
    // two spaces, the same shape that the model's shown lambda builds, so the two can be compared
    // directly.
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (const ParamNode &top : editor.parameters().nodes()) {
            out.push_back(top.label);
            for (const ParamNode &member : top.children)
                out.push_back("  " + member.label);
        }
        return out;
    }

    // Holds the copied demo project; the directory is removed when the fixture is destroyed.
    QTemporaryDir dir;
    QString demoPath;
};

// The message as the message file gives it back.
MessageDef writtenAndReadBack(const MessageDef &message)
{
    // The copy is written because writeMessageDef takes a non-const reference; the caller's
    // message is left untouched.
    MessageDef copy = message;
    std::string text;
    writeMessageDef(copy, text);
    WarningLog log;
    BlockReader reader(text);
    // The report context names m.mdf and m.rdf only for warnings; nothing is read from disk, since
    // the reader works on the text just written.
    std::vector<MessageDef> read = readMessages(reader, ReportContext{&log, "m.mdf", "m.rdf"});
    EXPECT_EQ(read.size(), 1u) << text;
    // On a failed read the size check has already failed, and a default MessageDef is returned so
    // the caller's checks fail instead of indexing an empty vector.
    return read.empty() ? MessageDef() : read.front();
}

} // namespace

TEST_F(EditorTest, ShowingAMessageFillsTheFormInViewMode)
{
    // The stored title "GPUSR,US1" is shown split at its comma into the header text GPUSR and the
    // title US1.
    MessageEntry *usr = entry("GPUSR,US1");
    ASSERT_TRUE(project.selectNode(TreeNode{usr}));
    EXPECT_EQ(editor.headerKind(), HeaderKind::Other);
    EXPECT_EQ(editor.text(TextField::HeaderText), "GPUSR");
    EXPECT_EQ(editor.text(TextField::Title), "US1");
    EXPECT_EQ(editor.text(TextField::QueryCommand), "$PUSRQ,US1");
    EXPECT_TRUE(editor.confirmation());
    // Optional elements appear in square brackets in the format line.
    EXPECT_EQ(editor.formatLine(), "$GPUSR,US1,UTC time hhmmss.ss,Latitude,Latitude hemisphere,Longitude,"
                                   "Longitude hemisphere,Speed over ground,Course over ground,[Magnetic "
                                   "variation],[Heading]");
    EXPECT_FALSE(editor.modified());
    // Until Edit Message, editing is not allowed even though the message is shown.
    EXPECT_FALSE(editor.editAllowed());
    // View mode: only the trees can be used.
    EXPECT_TRUE(editor.isEnabled(Control::ParameterTree));
    EXPECT_TRUE(editor.isEnabled(Control::AvailableTree));
    // Every editing control is disabled in view mode, Cancel included.
    for (Control control : {Control::Title, Control::Description, Control::SaveMessage, Control::Remove,
                            Control::ConvertTo, Control::HeaderKind, Control::Cancel})
        EXPECT_FALSE(editor.isEnabled(control));

    // Kelvorn messages show the maker's commands and offer its header text;
    // a bare title shows no header text, as the receiver sends no header.
    ASSERT_TRUE(project.selectNode(TreeNode{entry("FIX")}));
    EXPECT_EQ(editor.headerKind(), HeaderKind::Kelvorn);
    // FIX is stored without a header, so the header text field is empty even under
    // HeaderKind::Kelvorn.
    EXPECT_EQ(editor.text(TextField::HeaderText), "");
    EXPECT_EQ(editor.text(TextField::Title), "FIX");
    EXPECT_TRUE(editor.formatLine().starts_with("$FIX,UTC time")) << editor.formatLine();
    EXPECT_EQ(editor.text(TextField::QueryCommand), "$PKELQ,FIX");
    EXPECT_EQ(editor.text(TextField::SetCommand), "$PKELS,RVF,FIX");
    // The header list offered here is GPUSR and RIVAZ, in sorted order.
    EXPECT_EQ(editor.headerTexts(), (QStringList{"GPUSR", "RIVAZ"}));

    // Selecting elements shows their data; it is no change.
    project.editMessageCommand();
    // A NodePath with -1 as its second part names a top-level node itself; {1, -1} is the second
    // element, shown as Latitude.
    ASSERT_TRUE(editor.selectParameter(NodePath{1, -1}));
    EXPECT_EQ(editor.dataType(), "Latitude");
    EXPECT_FALSE(editor.modified());
    // Format is enabled for the selected element, but Save stays disabled because selecting is not
    // an edit.
    EXPECT_TRUE(editor.isEnabled(Control::Format));
    EXPECT_FALSE(editor.isEnabled(Control::SaveMessage));
    // Under HeaderKind::Kelvorn the header text field stays disabled, even in edit mode.
    EXPECT_FALSE(editor.isEnabled(Control::HeaderText)) << "the maker's header is fixed";
}

TEST_F(EditorTest, TitleChecksByHeaderKind)
{
    struct Case {
        const char *message;
        const char *title;
        // An empty refusal means the title is saved. The cases show the two rules: under
        // HeaderKind::Kelvorn only three letters pass ("A1B", "AB", "ABCD" refused, "ABC" saved),
        // while under the other kind three characters with digits pass ("A1B" saved, "A1" and
        // "A1B2" refused). Titles already in the project or built in are refused under either.
        QString refusal; // empty: saved
    };
    const QString kelvorn = editorTexts::kelvornTitleFormat();
    const QString other = editorTexts::otherTitleFormat();
    const std::vector<Case> cases = {
        {"FIX", "A1B", kelvorn},
        {"FIX", "AB", kelvorn},
        {"FIX", "ABCD", kelvorn},
        {"FIX", "TIM", editorTexts::titleTaken().arg("TIM")},
        {"FIX", "GGA", editorTexts::titleBuiltIn().arg("GGA")},
        {"FIX", "ABC", {}},
        {"GPUSR,US1", "A1B", {}},
        {"GPUSR,US1", "A1", other},
        {"GPUSR,US1", "A1B2", other},
        {"GPUSR,US1", "R07", editorTexts::titleTaken().arg("R07")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.message) + " " + test.title);
        // Each case starts a fresh edit, so one case's edits never carry into the next.
        MessageDef &message = edit(test.message);
        const std::string before = message.title();
        type(TextField::Title, test.title);
        if (test.refusal.isEmpty()) {
            EXPECT_TRUE(editor.saveCommand());
            EXPECT_NE(message.title(), before);
            // Put it back for the next case.
            type(TextField::Title, QString::fromLatin1(before.substr(before.find(',') + 1)));
            EXPECT_TRUE(editor.saveCommand());
        } else {
            // The answer is queued before the save that shows the message box, since the prompter
            // replies from its script.
            prompter.answer(test.refusal, Button::Ok);
            EXPECT_FALSE(editor.saveCommand());
            EXPECT_EQ(message.title(), before);
            EXPECT_TRUE(editor.modified());
            // After the refusal the focus goes back to the title field.
            EXPECT_EQ(editor.lastFocus(), Control::Title);
            // Cancel drops the refused edits so that the next case's edit starts from the stored
            // message.
            editor.cancel();
        }
        // Each case must use up its own scripted answer before the next one starts.
        prompter.expectDone();
    }

    // Cancel on the format message puts the stored title back in the field.
    edit("TIM");
    type(TextField::Title, "T1M");
    // Answering Cancel to the format message still fails the save, and it also resets the title
    // field to the stored "TIM".
    prompter.answer(kelvorn, Button::Cancel);
    EXPECT_FALSE(editor.saveCommand());
    EXPECT_EQ(editor.text(TextField::Title), "TIM");
}

TEST_F(EditorTest, SavingKeepsWhatTheFormHasNoControlFor)
{
    // An input message with constants and an identifier.
    MessageDef &cfg = edit("CFG");
    // The identifier is set directly on the stored message, then shown again and edit allowed
    // again, so the form starts from a message whose identifier it has no control for.
    const_cast<MessageDef &>(cfg).setIdentifier("42");
    editor.showMessage(&cfg);
    editor.allowEdit();
    type(TextField::Description, "changed");
    ASSERT_TRUE(editor.saveCommand());
    // The Input and Output flags, the identifier and the constants are not on the form, so the
    // save has to carry them over from the stored message.
    EXPECT_TRUE(cfg.has(MessageFlags::Input));
    EXPECT_FALSE(cfg.has(MessageFlags::Output));
    EXPECT_EQ(cfg.identifier(), "42");
    EXPECT_EQ(cfg.title(), "CFG");
    std::string text;
    writeMessageDef(cfg, text);
    // The writer ends each line with CRLF; the constants block has to come out exactly as stored.
    EXPECT_NE(text.find("Constants:\r\nMODE=2,RATE=10,DGPSEN\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Description:\r\nchanged\r\n"), std::string::npos);

    // Another header keeps its own acknowledgments while confirmation is asked.
    MessageDef &usr = edit("GPUSR,US1");
    // With nak cleared on the stored message and confirmation on, the save keeps the message's own
    // ack and fills nak with RIVAZ,NAK, as the checks below show.
    const_cast<MessageDef &>(usr).nak.reset();
    editor.showMessage(&usr);
    editor.allowEdit();
    // Typed in lower case; the stored query command comes out in capitals.
    type(TextField::QueryCommand, "$pusrq,x");
    ASSERT_TRUE(editor.saveCommand());
    EXPECT_EQ(usr.ack, "PUSR,OK");
    EXPECT_EQ(usr.nak, "RIVAZ,NAK");
    EXPECT_EQ(usr.queryCommand, "$PUSRQ,X") << "capitals are forced";
    EXPECT_EQ(usr.identifier(), "USR1");
    EXPECT_TRUE(usr.has(MessageFlags::OtherHeader) && usr.has(MessageFlags::Output));
    // Turning confirmation off makes the save clear both ack and nak.
    editor.setConfirmation(false);
    ASSERT_TRUE(editor.saveCommand());
    EXPECT_FALSE(usr.ack);
    EXPECT_FALSE(usr.nak);

    // The other kind turned into the maker's: RIVAZ and its acknowledgments.
    editor.chooseHeaderKind(HeaderKind::Kelvorn);
    type(TextField::Title, "USA");
    EXPECT_TRUE(editor.confirmation());
    ASSERT_TRUE(editor.saveCommand());
    EXPECT_EQ(usr.title(), "RIVAZ,USA");
    EXPECT_EQ(usr.ack, "RIVAZ,ACK");
    EXPECT_TRUE(usr.has(MessageFlags::KelvornHeader));
    EXPECT_FALSE(usr.queryCommand);
}

// A stored title keeps its form whatever else is edited: the sentence the
// receiver sends (and so the memory the message takes) stays as it was. Only a
// change of the header kind (or, under another header, of its text) changes it.
TEST_F(EditorTest, SavingKeepsTheFormOfTheStoredTitle)
{
    // TIM is stored with its header written out, so one case keeps the explicit "RIVAZ,TIM" while
    // FIX keeps the bare form.
    entry("TIM")->def.setTitle("RIVAZ,TIM");
    struct Case {
        const char *stored;
        const char *headerShown;
        const char *sentence; // the head of the format line
    };
    const std::vector<Case> cases = {
        {"FIX", "", "$FIX,"},
        {"RIVAZ,TIM", "RIVAZ", "$RIVAZ,TIM,"},
        {"GPUSR,US1", "GPUSR", "$GPUSR,US1,"},
        {"PAUX,R07", "PAUX", "$PAUX,R07,"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        MessageDef &message = edit(c.stored);
        EXPECT_EQ(editor.text(TextField::HeaderText), c.headerShown);
        type(TextField::Description, "only the description changed");
        ASSERT_TRUE(editor.saveCommand());
        // Only the description changed, so the stored title keeps its exact form: bare stays bare,
        // and a written header stays written.
        EXPECT_EQ(message.title(), c.stored);
        EXPECT_TRUE(editor.formatLine().starts_with(c.sentence)) << editor.formatLine();
        // The title also survives the message file: it is written out and read back unchanged.
        EXPECT_EQ(writtenAndReadBack(message).title(), c.stored);
    }

    // The user takes the maker's header: now the title carries it.
    MessageDef &fix = edit("FIX");
    // Switching the header kind away and back counts as taking the header, which fills the header
    // text with RIVAZ; the bare "FIX" then becomes "RIVAZ,FIX" on save.
    editor.chooseHeaderKind(HeaderKind::Other);
    editor.chooseHeaderKind(HeaderKind::Kelvorn);
    EXPECT_EQ(editor.text(TextField::HeaderText), "RIVAZ");
    ASSERT_TRUE(editor.saveCommand());
    EXPECT_EQ(fix.title(), "RIVAZ,FIX");
}

TEST_F(EditorTest, HeaderTextsMatchWholeNeverByPrefix)
{
    // "GP" is not "GPUSR": the message keeps its own header, and both are
    // remembered.
    edit("GPUSR,US1");
    MessageDef &aux = edit("PAUX,R07");
    type(TextField::HeaderText, "GP");
    ASSERT_TRUE(editor.saveCommand());
    EXPECT_EQ(aux.title(), "GP,R07");
    editor.showMessage(&aux);
    EXPECT_EQ(editor.text(TextField::HeaderText), "GP");
    // The remembered list stays sorted and takes GP as a new entry, next to GPUSR rather than in
    // place of it.
    EXPECT_EQ(editor.headerTexts(), (QStringList{"GP", "GPUSR", "PAUX"}));

    // A header differing only in case is one entry, and the message keeps
    // the case it was stored with.
    editor.allowEdit();
    type(TextField::HeaderText, "gpusr");
    ASSERT_TRUE(editor.saveCommand());
    // The title stores "gpusr" as typed, but the list keeps its one GPUSR entry because headers
    // are compared without case.
    EXPECT_EQ(aux.title(), "gpusr,R07");
    EXPECT_EQ(editor.headerTexts(), (QStringList{"GP", "GPUSR", "PAUX"}));
}

TEST_F(EditorTest, RememberedHeadersOutliveTheForm)
{
    MemoryHeaderStore store;
    // Loading drops the empty entry and merges "XY" with "xy", which leaves the sorted list AB,
    // XY.
    store.values = {"XY", "xy", "AB", ""};
    {
        MessageEditor form(prompter, frame, store);
        form.loadRememberedHeaders();
        EXPECT_EQ(form.headerTexts(), (QStringList{"AB", "XY"}));
        MessageDef message;
        message.setTitle("NEW,ABC");
        message.typeFlags = MessageFlags::Output | MessageFlags::Ascii | MessageFlags::OtherHeader;
        // The shown message brings the header NEW into the form's list.
        form.showMessage(&message);
    }
    // Checked once the block has ended and the form is destroyed: the store then holds the sorted
    // list with NEW added.
    EXPECT_EQ(store.values, (QStringList{"AB", "NEW", "XY"}));
}

TEST_F(EditorTest, TooLongAStoredTitleIsRefusedNotCut)
{
    MessageDef &usr = edit("GPUSR,US1");
    // Worked length: 251 letters, the comma and "US1" make a 255-character title, which is refused
    // as too long. With 250 letters it is 254 and is saved whole, as the next lines show.
    type(TextField::HeaderText, QString(251, QLatin1Char('H')));
    prompter.answer(editorTexts::titleTooLong().arg(255));
    EXPECT_FALSE(editor.saveCommand());
    EXPECT_EQ(usr.title(), "GPUSR,US1");
    type(TextField::HeaderText, QString(250, QLatin1Char('H')));
    EXPECT_TRUE(editor.saveCommand());
    EXPECT_EQ(usr.title().size(), 254u);

    // The euro sign is not in Latin-1, so the save is refused with a message that names the
    // description field.
    type(TextField::Description, QString::fromUtf8("20 \u20ac"));
    prompter.answer(editorTexts::notLatin1().arg("description"));
    EXPECT_FALSE(editor.saveCommand());
}

TEST_F(EditorTest, AHeaderTextWithACommaIsRefused)
{
    // Shown again, the stored title splits at its first comma: the header
    // "GP,X" and the title US1 would come back as "GP" and "X,US1".
    MessageDef &usr = edit("GPUSR,US1");
    type(TextField::HeaderText, "GP,X");
    prompter.answer(editorTexts::headerComma());
    EXPECT_FALSE(editor.saveCommand());
    EXPECT_EQ(usr.title(), "GPUSR,US1");
    // After the refusal the focus goes back to the header text field, where the comma was typed.
    EXPECT_EQ(editor.lastFocus(), Control::HeaderText);
    type(TextField::HeaderText, "GPX");
    EXPECT_TRUE(editor.saveCommand());
    EXPECT_EQ(usr.title(), "GPX,US1");
}

TEST_F(EditorTest, LeavingAMessageWithEditsAsks)
{
    MessageDef &fix = edit("FIX");
    type(TextField::Description, "first");
    // Answering No drops the edits; the selection still moves on, and the description stays as
    // stored.
    prompter.answer(editorTexts::saveEdits().arg("FIX"), Button::No);
    ASSERT_TRUE(project.selectNode(TreeNode{entry("TIM")}));
    EXPECT_NE(fix.description, "first");

    MessageDef &tim = edit("TIM");
    type(TextField::Description, "second");
    // Answering Yes saves the edits before the selection moves on.
    prompter.answer(editorTexts::saveEdits().arg("TIM"), Button::Yes);
    ASSERT_TRUE(project.selectNode(TreeNode{entry("SPD")}));
    EXPECT_EQ(tim.description, "second");

    // A refused title keeps the project on the message.
    edit("SPD");
    type(TextField::Title, "S");
    // Only the title's format message is scripted here. Its refusal makes selectNode return false,
    // and the form stays on SPD.
    prompter.answer(editorTexts::kelvornTitleFormat(), Button::Ok);
    EXPECT_FALSE(project.selectNode(TreeNode{entry("FIX")}));
    EXPECT_EQ(editor.currentMessage(), &entry("SPD")->def);
}

TEST_F(EditorTest, AddingFromTheAvailableTree)
{
    MessageDef &tim = edit("TIM");
    const AvailableNode *nsat = editor.available().findField("NSAT");
    ASSERT_TRUE(nsat);
    // Add to List stays disabled until a node of the available tree is selected.
    EXPECT_FALSE(editor.isEnabled(Control::AddToList));
    editor.selectAvailable(nsat);
    EXPECT_EQ(editor.dataType(), "Group");
    EXPECT_TRUE(editor.isEnabled(Control::AddToList));
    // NSAT is selected again after the first element is picked, so the add has both a target
    // position and a source.
    ASSERT_TRUE(editor.selectParameter(NodePath{0, -1}));
    editor.selectAvailable(nsat);
    ASSERT_TRUE(editor.addSelectedAvailable());
    // After the add the available selection is cleared and the focus is left on the available
    // tree. The new group header sits at {1, -1}, right behind the selected first element.
    EXPECT_EQ(editor.selectedAvailable(), nullptr);
    EXPECT_EQ(editor.lastFocus(), Control::AvailableTree);
    EXPECT_EQ(editor.parameters().selection(), (NodePath{1, -1}));
    EXPECT_TRUE(editor.modified());

    // An indexed item at the top level: refused with the rule's text.
    prompter.answer(QString::fromLatin1(refusals::indexedAtTopLevel));
    EXPECT_FALSE(editor.addParameter(data("SVPRN")));
    // Into the group through its placeholder.
    ASSERT_TRUE(editor.selectParameter(NodePath{1, 0}));
    ASSERT_TRUE(editor.addParameter(data("SVPRN")));
    prompter.answer(QString::fromLatin1(refusals::indexedFromOtherGroup));
    EXPECT_FALSE(editor.addParameter(data("CHSV")));
    // Numbering runs through groups: the first element is 1, the header is unnumbered and its
    // member is 2.
    EXPECT_EQ(labels()[1], "Number of satellites in view");
    EXPECT_EQ(labels()[2], "  2. Satellite number");
    ASSERT_TRUE(editor.saveCommand());
    EXPECT_EQ(tim.item(1).name, "NSAT");
    // The only member of a group carries both the group start and the group end marks.
    EXPECT_EQ(tim.item(2).itemFlags, ItemFlags::GroupStart | ItemFlags::GroupEnd);
}

TEST_F(EditorTest, MessageTypeSwitchResetsEveryConversion)
{
    MessageDef &sky = edit("SVS");
    editor.chooseMessageType(MessageEditor::MessageType::Binary);
    // In binary the format line shows only the sentence head and "<Binary>".
    EXPECT_EQ(editor.formatLine(), "$SVS<Binary>");
    // Each element shown now takes its type's binary default.
    const ParameterTree &tree = editor.parameters();
    // Every displayed node is visited, and counters and nodes with no linked field are skipped.
    // The binary conversion list has 9 entries.
    for (int i = 0; i < tree.displayCount(); ++i) {
        ASSERT_TRUE(editor.selectParameter(tree.pathAt(i)));
        const MessageItem *item = tree.selectedItem();
        if (!item || !item->dataField || item->dataField->isCounter)
            continue;
        EXPECT_EQ(item->conversion, defaultBinaryConversion(item->dataField->type)) << item->name;
        EXPECT_EQ(editor.options().convertTo.size(), 9u);
    }
    ASSERT_TRUE(editor.saveCommand());
    EXPECT_TRUE(sky.has(MessageFlags::Binary));
    for (const MessageItem &item : sky.items()) {
        // Every linked non-counter element, shown or not, is saved with a conversion other than
        // -1.
        if (item.dataField && !item.dataField->isCounter) {
            EXPECT_NE(item.conversion, -1) << item.name;
        }
    }
}

TEST_F(EditorTest, MessageTypeSwitchLeavesNothingOfTheOldCoding)
{
    // Elements that are not selected again after the switch are saved too,
    // and a tree kept for undo before the switch comes back after it. Neither
    // may keep a conversion, word or format variant of the old coding: the
    // file would carry the old word, which reads back as another conversion.
    struct Case {
        const char *message;
        bool undoAcross; // remove an element before the switch, undo it after
    };
    // toBinary depends on how each message is stored, so each case switches to the other coding.
    for (const Case &test : {Case{"FIX", false}, Case{"BPS", false}, Case{"QLT", true}}) {
        SCOPED_TRACE(test.message);
        MessageDef &message = edit(test.message);
        const bool toBinary = !message.has(MessageFlags::Binary);
        // The removal before the switch leaves an undo record that holds the tree in the old
        // coding; the undo after the switch brings that tree back.
        if (test.undoAcross) {
            ASSERT_TRUE(editor.selectParameter(NodePath{1, -1}));
            ASSERT_TRUE(editor.removeParameter());
        }
        editor.chooseMessageType(toBinary ? MessageEditor::MessageType::Binary : MessageEditor::MessageType::Ascii);
        if (test.undoAcross) {
            editor.undo();
            // After the undo the tree has as many top-level nodes as the stored message has items.
            ASSERT_EQ(editor.parameters().nodes().size(), message.items().size());
        }
        ASSERT_TRUE(editor.saveCommand());

        const MessageDef back = writtenAndReadBack(message);
        ASSERT_EQ(back.itemCount(), message.itemCount());
        for (int i = 0; i < message.itemCount(); ++i) {
            const MessageItem &item = message.item(i);
            SCOPED_TRACE(item.name);
            ASSERT_TRUE(item.dataField);
            // Each item ends with the default conversion of the new coding and keeps it through a
            // write and read back. The format index is compared only after a switch to ASCII.
            EXPECT_EQ(item.conversion, toBinary ? defaultBinaryConversion(item.dataField->type)
                                                : defaultAsciiConversion(item.dataField->type));
            EXPECT_EQ(back.item(i).conversion, item.conversion);
            if (!toBinary) {
                EXPECT_EQ(back.item(i).formatIndex, item.formatIndex);
            }
        }
    }
}

TEST_F(EditorTest, UndoSequences)
{
    MessageDef &fix = edit("FIX");
    const QString before = editor.text(TextField::Description);
    // Three setText calls leave three undo records.
    typeKeys(TextField::Description, "abc");
    // The frame's Undo command state follows whether an undo is available.
    EXPECT_EQ(frame.state(ID_EDIT_UNDO), true);
    for (const char *expected : {"ab", "a", ""}) {
        editor.undo();
        // Each undo removes one character and puts the focus back on the description field.
        EXPECT_EQ(editor.text(TextField::Description), before + expected);
        EXPECT_EQ(editor.lastFocus(), Control::Description);
    }
    EXPECT_TRUE(editor.undoHistoryEmpty());
    EXPECT_EQ(frame.state(ID_EDIT_UNDO), false);
    // Even after the last undo has brought back the stored text, the form still counts as
    // modified.
    EXPECT_TRUE(editor.modified()) << "an undo counts as a change, even back to the stored text";
    editor.redo();
    EXPECT_EQ(editor.text(TextField::Description), before + "a");

    // Remove of a header brings back its group and the selection.
    ASSERT_TRUE(editor.saveCommand());
    MessageDef &sky = edit("SVS");
    (void)sky;
    const std::vector<std::string> whole = labels();
    // {2, -1} is a group header in SVS; removing it takes its whole group with it.
    ASSERT_TRUE(editor.selectParameter(NodePath{2, -1}));
    ASSERT_TRUE(editor.parameters().selectedNode()->isHeader());
    ASSERT_TRUE(editor.removeParameter());
    EXPECT_NE(labels(), whole);
    editor.undo();
    EXPECT_EQ(labels(), whole);
    EXPECT_EQ(editor.parameters().selection(), (NodePath{2, -1}));
    // Selecting the header was recorded as well, so this second undo puts the selection back on
    // the first node.
    editor.undo(); // the selection record
    EXPECT_EQ(editor.parameters().selection(), (NodePath{0, -1}));
    // Neither undo touched the description, which still equals the stored one.
    EXPECT_EQ(editor.text(TextField::Description).toStdString(), *sky.description);

    // Showing another message empties the history; only 100 records are kept.
    editor.showMessage(&fix);
    EXPECT_TRUE(editor.undoHistoryEmpty());
    editor.allowEdit();
    // 101 setText calls write "0" through "100". Only 100 records are kept, so 100 undos go back
    // from "100" to "0"; the record back to the stored text was dropped.
    for (int i = 0; i < 101; ++i)
        editor.setText(TextField::Description, QString::number(i));
    int undos = 0;
    while (!editor.undoHistoryEmpty()) {
        editor.undo();
        ++undos;
    }
    EXPECT_EQ(undos, 100);
    EXPECT_EQ(editor.text(TextField::Description), "0") << "the oldest record, back to the stored text, is gone";
}

TEST_F(EditorTest, EditedMessageSurvivesSaveAndReopen)
{
    MessageDef &tim = edit("TIM");
    // A counter group behind the first element, with one member.
    ASSERT_TRUE(editor.selectParameter(NodePath{0, -1}));
    // With the first element selected, the new NSAT group lands at {1, -1}, and its placeholder
    // {1, 0} takes SVPRN.
    ASSERT_TRUE(editor.addParameter(data("NSAT")));
    ASSERT_TRUE(editor.selectParameter(NodePath{1, 0}));
    ASSERT_TRUE(editor.addParameter(data("SVPRN")));
    // Moved to the end of the list.
    ASSERT_TRUE(editor.selectParameter(NodePath{1, -1}));
    // moveParameterDown returns false once the group is last, so the loop moves it to the end of
    // the list.
    while (editor.moveParameterDown()) {
    }
    const int group = static_cast<int>(editor.parameters().nodes().size()) - 1;
    // Options of the member: Hexadecimal, five digits, a multiplier.
    ASSERT_TRUE(editor.selectParameter(NodePath{group, 0}));
    // Format index 1, with five digits before the point and the multiplier 2.5, are typed into the
    // member's options.
    editor.chooseFormat(1);
    editor.setText(TextField::DigitsBefore, "5");
    editor.setText(TextField::Multiplier, "2.5");
    // The typed digits and multiplier are stored into the element when the selection leaves it.
    ASSERT_TRUE(editor.selectParameter(NodePath{0, -1})) << "leaving the element stores its fields";
    // The lowercase title is saved in capitals as "TIX".
    editor.setText(TextField::Title, "tix");
    ASSERT_TRUE(editor.saveCommand());
    EXPECT_EQ(tim.title(), "TIX");
    ASSERT_TRUE(project.saveProject());

    WarningLog log2;
    MemoryHeaderStore headers2;
    ScriptedPrompter prompter2;
    // A second, separate project session with its own prompter, log and header store reads the
    // saved files from disk; it shares only the frame and clipboard.
    EditedProject second(prompter2, frame, clipboard, log2, headers2);
    Project &reopened = second.project;
    ASSERT_EQ(reopened.openProject(demoPath), OpenResult::Opened);
    const MessageEntry *found = reopened.findMessage("TIX");
    ASSERT_TRUE(found);
    const MessageDef *saved = &found->def;
    std::string written, expected;
    writeMessageDef(const_cast<MessageDef &>(*saved), written);
    writeMessageDef(tim, expected);
    // The whole message text must match what the first session held, not just the fields checked
    // below.
    EXPECT_EQ(written, expected);
    // The group was moved to the end, so the last item is its member SVPRN and the one before it
    // is the counter NSAT.
    const MessageItem &member = saved->item(saved->itemCount() - 1);
    EXPECT_EQ(member.name, "SVPRN");
    EXPECT_EQ(member.formatIndex, 1);
    EXPECT_EQ(member.digitsBefore, 5);
    EXPECT_EQ(member.multiplier, 2.5);
    EXPECT_EQ(member.itemFlags, ItemFlags::GroupStart | ItemFlags::GroupEnd);
    EXPECT_EQ(saved->item(saved->itemCount() - 2).name, "NSAT");
}

TEST_F(EditorTest, TheParameterModelFollowsTheTree)
{
    ParameterTreeModel model(editor);
    // With Fatal reporting the tester checks the model's signals and structure after every change
    // below and stops the test on the first error.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    edit("SVS");
    const auto shown = [&] {
        std::vector<std::string> out;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex top = model.index(row, 0);
            out.push_back(top.data().toString().toStdString());
            for (int member = 0; member < model.rowCount(top); ++member)
                out.push_back("  " + model.index(member, 0, top).data().toString().toStdString());
        }
        return out;
    };
    EXPECT_EQ(shown(), labels());
    // indexOf and pathOf map between NodePath and the model's indexes in both directions; row 1
    // under header {2, -1} is path {2, 1}.
    const QModelIndex header = model.indexOf(NodePath{2, -1});
    ASSERT_TRUE(header.isValid());
    EXPECT_EQ(model.pathOf(model.index(1, 0, header)), (NodePath{2, 1}));
    // The header is reported as expanded through ExpandedRole.
    EXPECT_TRUE(header.data(ParameterTreeModel::ExpandedRole).toBool());

    ASSERT_TRUE(editor.selectParameter(NodePath{2, 1}));
    // Removing a member, making it optional, moving it and undoing must each leave the model
    // matching the tree.
    ASSERT_TRUE(editor.removeParameter());
    EXPECT_EQ(shown(), labels());
    editor.setOptional(true);
    EXPECT_EQ(shown(), labels());
    ASSERT_TRUE(editor.selectParameter(NodePath{2, -1}));
    ASSERT_TRUE(editor.moveParameterUp());
    EXPECT_EQ(shown(), labels());
    editor.undo();
    editor.undo();
    EXPECT_EQ(shown(), labels());
    // Showing no message empties the model.
    editor.showMessage(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(EditorTest, NewTitleRulesInTheirOrder)
{
    // The rules are checked in a fixed order, and the first one that fails gives the message.
    const TitleValidator rules = newTitleRules(project);
    struct Case {
        const char *typed;
        QString problem; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"123", editorTexts::kelvornTitleFormat()}, // digits even where the header would allow them
        {"ab", editorTexts::kelvornTitleFormat()},
        {"tim", editorTexts::titleTaken().arg("TIM")},
        {"R07", editorTexts::kelvornTitleFormat()},
        {"gsv", editorTexts::titleBuiltIn().arg("GSV")},
        {"new", {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.typed);
        const auto problem = rules(QString::fromLatin1(test.typed));
        EXPECT_EQ(problem ? problem->text : QString(), test.problem);
    }
    // titleCapitals turns only a to z into capitals; é and the digit stay as they were.
    EXPECT_EQ(titleCapitals(QString::fromUtf8("ab\u00e9z1")), QString::fromUtf8("AB\u00e9Z1"));
}

TEST(HeaderStore, TheUsersSettingsKeepTheListUnderNumberedKeys)
{
    QTemporaryDir settingsDir;
    // Both the native and the INI user settings paths point into the temporary directory, so the
    // test writes nothing to the user's real settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    SettingsHeaderStore store;
    store.save({"AB", "CD", "EF"});
    // The empty entry is dropped, which leaves two entries under the keys "0." and "1."; the key
    // "2." from the longer list before must be removed.
    store.save({"GP", "", "RIVAZ"});
    QSettings settings(QStringLiteral("Quellmark"), QStringLiteral("RVF Utility"));
    settings.beginGroup(QStringLiteral("Message Headers"));
    EXPECT_EQ(settings.childKeys(), (QStringList{"0.", "1."})) << "no key of the longer list before remains";
    EXPECT_EQ(settings.value(QStringLiteral("1.")).toString(), "RIVAZ");
    EXPECT_EQ(store.load(), (QStringList{"GP", "RIVAZ"}));
}

TEST_F(EditorTest, FormEditsReachTheFileWhereverTheCaretIs)
{
    edit("FIX");
    type(TextField::Description, "typed, then the root clicked");
    // Selecting the root shows no prompt, and the form keeps the unsaved edits.
    ASSERT_TRUE(project.selectNode(TreeNode{nullptr}));
    EXPECT_EQ(editor.currentMessage(), &entry("FIX")->def) << "the form keeps showing the message";
    // Saving the project asks about the form's edits first; answering Yes writes them to the demo
    // file.
    prompter.answer(editorTexts::saveEdits().arg("FIX"), Button::Yes);
    ASSERT_TRUE(project.saveProject());
    QFile mdf(dir.path() + "/demo/demo.mdf");
    ASSERT_TRUE(mdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mdf.readAll().contains("typed, then the root clicked"));
    EXPECT_FALSE(editor.modified());

    // A project Undo asks for the form's edits first; kept, they stay.
    edit("TIM");
    type(TextField::Description, "kept");
    prompter.answer(editorTexts::saveEdits().arg("TIM"), Button::Yes);
    // The project Undo asks about the form's edits first. With Yes, undoCommand returns false here
    // and the saved description stays.
    EXPECT_FALSE(project.undoCommand());
    EXPECT_EQ(entry("TIM")->def.description, "kept");
}

TEST_F(EditorTest, TheSampleSentenceFollowsEveryEdit)
{
    edit("GPUSR,US1");
    const std::string shown = editor.sampleLine();
    EXPECT_TRUE(shown.starts_with("$GPUSR,US1,123519,4807.0380,N,01131.0000,E,012.5,123.4,")) << shown;
    // The sample ends with "*" followed by two characters.
    EXPECT_EQ(shown.substr(shown.size() - 3, 1), "*");

    auto expectSample = [this](std::string_view start) {
        EXPECT_TRUE(editor.sampleLine().starts_with(start)) << editor.sampleLine();
    };
    ASSERT_TRUE(editor.selectParameter(NodePath{0, -1}));
    // Format 1 of the time element gives HHMMSS.SS, so 123519 becomes 123519.00.
    editor.chooseFormat(1); // HHMMSS.SS
    expectSample("$GPUSR,US1,123519.00,4807.0380,");
    // Digits, sign and multiplier of Speed over ground (12.5 knots).
    ASSERT_TRUE(editor.selectParameter(NodePath{5, -1}));
    // The option only reaches the element once commitOption is called. Three digits after the
    // point turn 12.5 into 012.500.
    editor.setText(TextField::DigitsAfter, "3");
    ASSERT_TRUE(editor.commitOption(OptionField::DigitsAfter));
    expectSample("$GPUSR,US1,123519.00,4807.0380,N,01131.0000,E,012.500,");
    editor.setMandatorySign(true);
    editor.setText(TextField::Multiplier, "1.852");
    ASSERT_TRUE(editor.commitOption(OptionField::Multiplier));
    // Worked: 12.5 × 1.852 = 23.15, printed with a mandatory sign and three decimals as +023.150.
    expectSample("$GPUSR,US1,123519.00,4807.0380,N,01131.0000,E,+023.150,");
    // Order, header and title.
    ASSERT_TRUE(editor.selectParameter(NodePath{2, -1}));
    // The element at {2, -1} (hemisphere N) moves up, ahead of the latitude.
    ASSERT_TRUE(editor.moveParameterUp());
    expectSample("$GPUSR,US1,123519.00,N,4807.0380,");
    type(TextField::HeaderText, "GPXYZ");
    type(TextField::Title, "US2");
    expectSample("$GPXYZ,US2,123519.00,N,");
    // Binary: the packed bytes, readable.
    editor.chooseMessageType(MessageEditor::MessageType::Binary);
    // The binary sample shows the packed bytes as \x escapes after the sentence head.
    expectSample("$GPXYZ,US2,\\x");
    // Cancel puts the stored message's sample back.
    editor.cancel();
    // Cancel brings back exactly the sample of the stored message.
    EXPECT_EQ(editor.sampleLine(), shown);
}
