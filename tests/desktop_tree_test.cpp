// The project tree and the small dialogs on real widgets, offscreen: the
// user's clicks and keys on the tree drive the project's two selections, the
// dialogs keep their rules. The user is scripted; the clipboard is the
// system's.

#include "DesktopClipboard.h"
#include "DesktopPrompter.h"
#include "FileChoosers.h"
#include "NewTitleDialog.h"
#include "NewTitleRules.h"
#include "PortSettingsDialog.h"
#include "ProjectPane.h"
#include "ProjectTexts.h"
#include "support/DemoProject.h"
#include "support/ScriptedLinks.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace rvf::test {
namespace {

// The demo's titles in tree order (sorted ignoring case) and in project
// order (the message file's order).
const QStringList kTreeOrder = {"BPS", "BSV", "CFG", "CHS", "FIX", "GPUSR,US1", "PAUX,R07",
                                "QLT", "SIT", "SPD", "STA", "SVS", "TIM"};

class TreeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The system clipboard outlives each test, so it is emptied first; otherwise a paste or a
        // clipboard read could see what an earlier test left there.
        QGuiApplication::clipboard()->clear();
        project.windowFirstShown();
        // The project is told its window was shown before the demo copy is opened, and the test
        // stops at once if the copy in the temporary folder does not open.
        ASSERT_EQ(project.openProject(copyDemoProject(dir.path() + "/demo")), OpenResult::Opened);
        // The pane and the line edit become children of window, whose destructor deletes them; the
        // line edit exists only as a second focus target for the focus tests.
        pane = new ProjectPane(project, &window);
        other = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(pane);
        layout->addWidget(other);
        window.resize(300, 500);
        // The model is filled from the project before the tester is attached, so the tester starts
        // from the filled model and checks every later signal; Fatal mode aborts on any broken
        // model rule.
        pane->refresh();
        tester = std::make_unique<QAbstractItemModelTester>(
            &pane->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        window.show();
        QApplication::setActiveWindow(&window);
        // Clicks and keys reach the tree only once the window is active; the offscreen platform
        // reports that asynchronously, so the test waits and stops if it never happens.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus starts on the tree, which is why project.treeHasFocus() already holds when
        // FocusOnTheTreeDecidesUndoAndPrint begins.
        view()->setFocus();
    }
    // Every prompt answer a test queued on the scripted prompter must have been used by the end of
    // the test; expectDone checks that.
    void TearDown() override { prompter.expectDone(); }

    QTreeView *view() const { return pane->treeView(); }
    // The root title maps straight to rootIndex; any other title is searched from the first
    // message row by exact display text, at most one hit, and a missing title fails the test and
    // returns an invalid index from value(0).
    QModelIndex node(const QString &title) const
    {
        if (title == QLatin1String(Project::kRootText))
            return pane->model().rootIndex();
        const QModelIndexList found =
            pane->model().match(pane->model().index(0, 0, pane->model().rootIndex()), Qt::DisplayRole, title, 1,
                                Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << title.toStdString();
        return found.value(0);
    }
    void click(const QString &title, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton)
    {
        const QModelIndex index = node(title);
        ASSERT_TRUE(index.isValid()) << title.toStdString();
        // The click lands on the centre of the node's drawn rectangle in the viewport, so
        // modifiers and the button take the same path a user's mouse would.
        QTest::mouseClick(view()->viewport(), button, modifiers, view()->visualRect(index).center());
    }
    // The titles drawn highlighted as the multiple selection, in tree order.
    QStringList marked() const
    {
        // Only the root's direct children are read, so the root itself never appears in the result
        // even when it is the caret.
        QStringList titles;
        const QModelIndex root = pane->model().rootIndex();
        for (int row = 0; row < pane->model().rowCount(root); ++row) {
            const QModelIndex index = pane->model().index(row, 0, root);
            if (index.data(ProjectTreeModel::InSelectionRole).toBool())
                titles.append(index.data().toString());
        }
        return titles;
    }
    QStringList shownTitles() const
    {
        // Titles come in model row order, which the tests compare with kTreeOrder or with
        // project.nodes().
        QStringList titles;
        const QModelIndex root = pane->model().rootIndex();
        for (int row = 0; row < pane->model().rowCount(root); ++row)
            titles.append(pane->model().index(row, 0, root).data().toString());
        return titles;
    }
    QString caretTitle() const
    {
        // Empty when there is no caret, the root text when the caret carries no message, else that
        // message's title.
        const auto caret = project.caret();
        if (!caret)
            return {};
        return caret->message ? QString::fromStdString(caret->message->def.title()) : QString(Project::kRootText);
    }
    QString editorTitle() const { return editor.current ? QString::fromStdString(editor.current->title()) : QString(); }
    void expectSelectionCommands(bool on)
    {
        // These four commands act on the multiple selection; comparing with an optional also fails
        // a command the frame was never told about.
        for (int command : {ID_FILE_PRINT, ID_EDIT_DELETE, ID_EDIT_COPY, ID_EDIT_CUT})
            EXPECT_EQ(frame.state(command), std::optional<bool>(on)) << command;
    }

    // Members are built in this order and destroyed in reverse: project is built from the five
    // members above it, and window, with the pane it owns, is destroyed before project.
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    ScriptedEditor editor;
    DesktopClipboard clipboard;
    CommandRecorder frame;
    WarningLog log;
    Project project{prompter, editor, clipboard, frame, log};
    QWidget window;
    ProjectPane *pane = nullptr;
    QLineEdit *other = nullptr;
    // Declared last so it is destroyed first, while the pane's model it watches still exists.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(TreeFixture, ShowsTheRootAndTheMessagesSortedAndOpen)
{
    EXPECT_EQ(pane->model().rootIndex().data().toString(), "User Defined Messages");
    EXPECT_EQ(shownTitles(), kTreeOrder);
    EXPECT_TRUE(view()->isExpanded(pane->model().rootIndex()));
    // Both the root and a message node must carry an icon that renders to a non-null 16x13 pixmap.
    for (const QModelIndex &index : {pane->model().rootIndex(), node("FIX")})
        EXPECT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 13).isNull());
}

TEST_F(TreeFixture, CtrlClicksMarkMessagesAndCopyGivesThemInProjectOrder)
{
    // Each Ctrl+click adds one message and moves the caret to it, so SPD, clicked last, becomes
    // the caret, the current index and the editor's message.
    click("TIM", Qt::ControlModifier);
    click("FIX", Qt::ControlModifier);
    click("SPD", Qt::ControlModifier);
    EXPECT_EQ(marked(), QStringList({"FIX", "SPD", "TIM"}));
    EXPECT_EQ(editorTitle(), "SPD");
    EXPECT_TRUE(node("SPD").data(ProjectTreeModel::CaretRole).toBool());
    EXPECT_EQ(view()->currentIndex(), node("SPD"));
    expectSelectionCommands(true);

    // Copy writes the marked messages in the project's order, not tree order or click order; each
    // copied message carries one QChar(12), three here.
    project.copyCommand();
    const QString text = QGuiApplication::clipboard()->text();
    const qsizetype fix = text.indexOf("Command:\r\nFIX\r\n"), tim = text.indexOf("Command:\r\nTIM\r\n"),
                    spd = text.indexOf("Command:\r\nSPD\r\n");
    ASSERT_TRUE(fix >= 0 && tim >= 0 && spd >= 0) << text.toStdString();
    EXPECT_LT(fix, tim); // the message file has FIX, TIM, SPD
    EXPECT_LT(tim, spd);
    EXPECT_EQ(text.count(QChar(12)), 3);

    // A click on the caret's own node is no move: the marks stay, and the
    // editor is not asked to save.
    const int saveRequests = editor.saveRequests;
    // A plain click on the caret would otherwise reduce the marks to SPD alone.
    click("SPD");
    click("SPD", Qt::ControlModifier);
    EXPECT_EQ(marked(), QStringList({"FIX", "SPD", "TIM"}));
    EXPECT_EQ(editor.saveRequests, saveRequests);

    // Ctrl+click on a marked message unmarks it; the editor shows it all the
    // same and the commands stay enabled.
    click("FIX", Qt::ControlModifier);
    EXPECT_EQ(marked(), QStringList({"SPD", "TIM"}));
    EXPECT_EQ(editorTitle(), "FIX");
    expectSelectionCommands(true);
}

TEST_F(TreeFixture, ShiftClickSelectsARange)
{
    // Each case starts from a cleared selection: an optional plain click sets the anchor, then the
    // shift click marks the tree-order range between anchor and clicked node, in either direction.
    struct Case {
        const char *first; // plain click before the shift click, or nullptr
        const char *shiftClicked;
        QStringList expected;
    };
    const Case cases[] = {
        {nullptr, "QLT", {"QLT"}},
        {"CHS", "SIT", {"CHS", "FIX", "GPUSR,US1", "PAUX,R07", "QLT", "SIT"}},
        {"SIT", "CFG", {"CFG", "CHS", "FIX", "GPUSR,US1", "PAUX,R07", "QLT", "SIT"}},
        {"TIM", "TIM", {"TIM"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shiftClicked);
        // Clicking the root resets marks and caret, so the cases do not depend on each other.
        click(Project::kRootText); // clears the marks
        if (c.first)
            click(c.first);
        click(c.shiftClicked, Qt::ShiftModifier);
        EXPECT_EQ(marked(), c.expected);
        EXPECT_EQ(caretTitle(), c.shiftClicked);
    }
}

TEST_F(TreeFixture, ClickOnTheRootClearsTheMarksAndDisablesTheSelectionCommands)
{
    click("BPS");
    // BPS and TIM are first and last in tree order, so this range covers all thirteen messages.
    click("TIM", Qt::ShiftModifier);
    EXPECT_EQ(marked().size(), kTreeOrder.size());
    click(Project::kRootText);
    EXPECT_TRUE(marked().isEmpty());
    expectSelectionCommands(false);
    // The caret moves to the root, which is why the selection commands go off while the editor
    // still shows the last message.
    EXPECT_TRUE(pane->model().rootIndex().data(ProjectTreeModel::CaretRole).toBool());
    EXPECT_EQ(editorTitle(), "TIM"); // the editor keeps what it shows
}

TEST_F(TreeFixture, DoubleClickAllowsEditing)
{
    // A user's double click: a click, then the double click event.
    const QModelIndex fix = node("FIX");
    click("FIX");
    // The double click lets the editor edit FIX and marks the project modified; the edit-message
    // command is then disabled.
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, view()->visualRect(fix).center());
    EXPECT_EQ(editorTitle(), "FIX");
    EXPECT_TRUE(editor.editAllowed);
    EXPECT_TRUE(project.modified());
    EXPECT_EQ(frame.state(ID_EDIT_MESSAGE), std::optional<bool>(false));
}

TEST_F(TreeFixture, KeyboardMovesGoThroughTheProjectAndARefusedMoveKeepsTheCaret)
{
    click("FIX");
    // With saveAnswer false, every attempt to leave FIX is refused: the click on TIM, the Down key
    // and the Ctrl+click on SPD all leave caret, current index, marks and editor on FIX.
    editor.saveAnswer = false; // the editor keeps its edits
    click("TIM");
    QTest::keyClick(view(), Qt::Key_Down);
    click("SPD", Qt::ControlModifier);
    EXPECT_EQ(caretTitle(), "FIX");
    EXPECT_EQ(view()->currentIndex(), node("FIX"));
    EXPECT_EQ(marked(), QStringList({"FIX"}));
    EXPECT_EQ(editorTitle(), "FIX");

    editor.saveAnswer = true;
    // Down moves one row in tree order, FIX to GPUSR,US1; Shift+Down then extends the marks to
    // PAUX,R07 and the editor follows the new caret.
    QTest::keyClick(view(), Qt::Key_Down);
    EXPECT_EQ(caretTitle(), "GPUSR,US1");
    QTest::keyClick(view(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(marked(), QStringList({"GPUSR,US1", "PAUX,R07"}));
    EXPECT_EQ(editorTitle(), "PAUX,R07");

    // A typed letter goes to the next title starting with it, wrapping round.
    for (const auto &[typed, expected] : {std::pair{"s", "SIT"}, {"s", "SPD"}, {"B", "BPS"}, {"b", "BSV"}}) {
        QTest::keyClicks(view(), typed);
        EXPECT_EQ(caretTitle(), expected);
        EXPECT_EQ(marked(), QStringList({expected}));
    }
}

TEST_F(TreeFixture, RightButtonAsksForTheMenuWithoutTouchingTheSelections)
{
    click("FIX");
    QSignalSpy menu(pane, &ProjectPane::contextMenuRequested);
    // A user's right click: the press, then the menu event the platform sends.
    const QPoint at = view()->visualRect(node("TIM")).center();
    // The offscreen platform sends no menu event of its own, so the press is followed by a context
    // menu event built by hand at the same point.
    click("TIM", Qt::NoModifier, Qt::RightButton);
    QContextMenuEvent mouseMenu(QContextMenuEvent::Mouse, at, view()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view()->viewport(), &mouseMenu);
    ASSERT_EQ(menu.size(), 1);
    // The signal carries the point in global coordinates, and neither the caret nor the marks
    // follow the right click.
    EXPECT_EQ(menu.at(0).at(0).toPoint(), view()->viewport()->mapToGlobal(at));
    EXPECT_EQ(caretTitle(), "FIX");
    EXPECT_EQ(marked(), QStringList({"FIX"}));
}

TEST_F(TreeFixture, FocusOnTheTreeDecidesUndoAndPrint)
{
    ASSERT_TRUE(project.treeHasFocus());
    other->setFocus();
    // Tab focus with no caret yet must not make the view pick a current index on its own.
    view()->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(view()->currentIndex().isValid()); // no caret yet, none drawn
    click("FIX");
    // Cut takes a project snapshot, so undo becomes available for the tree.
    project.cutCommand(); // takes the project snapshot
    pane->refresh();
    EXPECT_EQ(frame.state(ID_EDIT_UNDO), std::optional<bool>(true));

    other->setFocus();
    EXPECT_FALSE(project.treeHasFocus());
    EXPECT_EQ(frame.state(ID_FILE_PRINT), std::optional<bool>(false));
    // Undo and print follow the focused widget: with the line edit focused, undo asks the editor's
    // empty history and print goes off.
    EXPECT_EQ(frame.state(ID_EDIT_UNDO), std::optional<bool>(false)); // the editor's history is empty

    view()->setFocus();
    EXPECT_TRUE(project.treeHasFocus());
    EXPECT_EQ(frame.state(ID_EDIT_UNDO), std::optional<bool>(true));
    EXPECT_EQ(frame.state(ID_FILE_PRINT), std::optional<bool>(true));
}

// The model follows every command of the project (the tester checks each
// signal), and the view keeps what the user did with the root.
TEST_F(TreeFixture, FollowsTheProjectThroughCommands)
{
    // Refreshes, then checks the shown titles against the project's node list in order and the
    // view's current index against the model's caret index.
    const auto expectShown = [&](const char *step) {
        SCOPED_TRACE(step);
        pane->refresh();
        QStringList titles;
        for (const MessageNode &n : project.nodes())
            titles.append(QString::fromStdString(n.text));
        EXPECT_EQ(shownTitles(), titles);
        EXPECT_EQ(view()->currentIndex(), pane->model().caretIndex());
    };

    // No caret exists after SetUp, so the two Ctrl+clicks mark exactly FIX and TIM before they are
    // copied and then cut.
    click("FIX", Qt::ControlModifier);
    click("TIM", Qt::ControlModifier);
    project.copyCommand();
    project.cutCommand();
    expectShown("cut");
    EXPECT_FALSE(shownTitles().contains("FIX"));

    // After undo both titles exist again, so pasting the copies prompts for FIX then TIM; the
    // answers ZZA and AAB sort last and first, as the next checks expect.
    prompter.newTitle(texts::titleTaken().arg("FIX"), {"ZZA"}).newTitle(texts::titleTaken().arg("TIM"), {"AAB"});
    project.undoCommand();
    expectShown("undo");
    EXPECT_EQ(shownTitles(), kTreeOrder);
    project.pasteCommand();
    expectShown("paste of the cut messages under new titles");
    EXPECT_EQ(shownTitles().first(), "AAB");
    EXPECT_EQ(shownTitles().last(), "ZZA");

    // Select all marks fifteen messages without moving the caret, so the root collapsed here stays
    // collapsed.
    view()->collapse(pane->model().rootIndex());
    project.selectAllCommand();
    expectShown("select all");
    EXPECT_EQ(marked().size(), kTreeOrder.size() + 2);
    EXPECT_FALSE(view()->isExpanded(pane->model().rootIndex())); // the caret did not move

    // A new message moves the caret to NEW, and the view expands the root to show it.
    project.addNewMessage();
    expectShown("add new message");
    EXPECT_EQ(caretTitle(), "NEW");
    EXPECT_TRUE(view()->isExpanded(pane->model().rootIndex())); // the new caret is shown

    // Delete asks for confirmation first; the scripted Yes lets it go ahead.
    prompter.answer(texts::deleteSelectedMessages(), Button::Yes);
    project.deleteCommand();
    expectShown("delete");

    // Opening another project replaces the model's content, and the tester checks that reset too.
    ASSERT_EQ(project.openProject(copyDemoProject(dir.path() + "/again")), OpenResult::Opened);
    expectShown("another project");
    EXPECT_EQ(shownTitles(), kTreeOrder);
}

TEST_F(TreeFixture, ThePaneGoesAwayWhileItsTreeHasTheFocus)
{
    // As at the end of the program: the focus the tree loses on the way out
    // reaches nothing that is gone (the sanitizers watch).
    click("FIX");
    ASSERT_TRUE(view()->hasFocus());
    // Deleting the pane while its tree has focus sends a focus-out that must not reach freed
    // objects; pane is nulled afterwards so nothing uses the freed pointer.
    delete pane;
    pane = nullptr;
}

TEST_F(TreeFixture, NewTitleDialogRefusesStaysOpenAndAccepts)
{
    NewTitleDialog dialog(prompter, &window);
    dialog.setPrompt(texts::titleTaken().arg("FIX"));
    dialog.setTitle("FIX");
    // The dialog checks titles with the project's rules; typed letters are shown in upper case,
    // and OK runs the check.
    dialog.setValidator(newTitleRules(project));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Inserting Message Error");
    EXPECT_EQ(dialog.promptLabel()->text(), "FIX already exist, Please enter new title");
    QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);

    struct Attempt {
        const char *typed;
        const char *shown;
        QString refusal; // empty: accepted
        // A refused title shows its message through the prompter; whether the user answers Ok or
        // Cancel, the dialog stays open with focus back in the field.
        Button answer;   // to the refusal; either way the user tries again
    };
    const Attempt attempts[] = {
        {"fix", "FIX", texts::titleTaken().arg("FIX"), Button::Ok},
        {"12a", "12A", texts::kelvornTitleFormat(), Button::Cancel},
        {"xyz", "XYZ", {}, Button::Ok},
    };
    for (const Attempt &attempt : attempts) {
        SCOPED_TRACE(attempt.typed);
        dialog.titleField()->clear();
        QTest::keyClicks(dialog.titleField(), attempt.typed);
        EXPECT_EQ(dialog.titleField()->text(), attempt.shown);
        if (!attempt.refusal.isEmpty())
            prompter.answer(attempt.refusal, attempt.answer);
        QTest::mouseClick(ok, Qt::LeftButton);
        // After each attempt every queued answer must be used, so a refusal prompt appears exactly
        // when the case expects one.
        prompter.expectDone();
        EXPECT_EQ(dialog.isVisible(), !attempt.refusal.isEmpty());
        if (!attempt.refusal.isEmpty()) {
            EXPECT_EQ(QApplication::focusWidget(), dialog.titleField());
        }
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.title(), "XYZ");

    // Cancel closes without any check.
    NewTitleDialog cancelled(prompter, &window);
    cancelled.setValidator(newTitleRules(project));
    cancelled.setTitle("fix");
    EXPECT_EQ(cancelled.titleField()->text(), "FIX");
    cancelled.show();
    QTest::mouseClick(cancelled.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST(DesktopPrompterTest, MessageBoxesCarryTheTextTheButtonsAndTheWayOut)
{
    struct Case {
        ButtonSet set;
        QMessageBox::StandardButtons buttons;
        Button escaped; // Escape, or the close button
    };
    // The escaped column is the answer Escape or the close button gives; an Ok-only box answers Ok
    // even then.
    const Case cases[] = {
        {ButtonSet::Ok, QMessageBox::Ok, Button::Ok},
        {ButtonSet::OkCancel, QMessageBox::Ok | QMessageBox::Cancel, Button::Cancel},
        {ButtonSet::YesNo, QMessageBox::Yes | QMessageBox::No, Button::No},
        {ButtonSet::YesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, Button::Cancel},
    };
    // The path holds angle brackets; plain text format keeps them from being read as markup.
    const QString text = texts::saveQuestion().arg("/a/<b>.prj");
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.set));
        auto box = DesktopPrompter::messageBox(text, c.set, nullptr);
        EXPECT_EQ(box->windowTitle(), "RVF Utility");
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->standardButtons(), c.buttons);
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Escape);
        EXPECT_EQ(DesktopPrompter::answerOf(*box, c.set), c.escaped);

        // The first button is the default, and answers as itself.
        box = DesktopPrompter::messageBox(text, c.set, nullptr);
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Return);
        // Return presses the default first button, Yes when the set has one, else Ok.
        EXPECT_EQ(DesktopPrompter::answerOf(*box, c.set), c.buttons & QMessageBox::Yes ? Button::Yes : Button::Ok);
    }
}

TEST(DesktopPrompterTest, FileChoosersMatchTheirPatternsInAnyCase)
{
    // The save-as chooser adds a prj suffix and keeps overwrite confirmation on; the data-file
    // chooser accepts only existing files.
    const auto dialog = DesktopPrompter::fileDialog(choosers::saveProjectAs(), nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Save Project As");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), "prj");
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(DesktopPrompter::fileDialog(choosers::dataFile(), nullptr)->fileMode(), QFileDialog::ExistingFile);
    // It starts in the folder the chooser names.
    FileChooser inFolder = choosers::openProject();
    inFolder.folder = QString::fromStdString(test::examplePath("demo"));
    EXPECT_EQ(DesktopPrompter::fileDialog(inFolder, nullptr)->directory().absolutePath(), inFolder.folder);

    const QStringList filters = dialog->nameFilters();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].startsWith("Project Files (*.PRJ)")) << filters[0].toStdString();
    // Takes the space-separated patterns in the last parentheses of the filter text and tries each
    // as an anchored wildcard match on the whole name, so demo.prj.bak fails.
    const auto matches = [&](int filter, const QString &name) {
        const QString patterns = QRegularExpression("\\(([^()]*)\\)$").match(filters[filter]).captured(1);
        for (const QString &pattern : patterns.split(' ', Qt::SkipEmptyParts))
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
                return true;
        return false;
    };
    struct Case {
        int filter;
        const char *name;
        bool shown;
    };
    // Every letter case of .prj must pass the first filter; the second filter lets any name
    // through, even one with no extension.
    const Case cases[] = {{0, "demo.prj", true}, {0, "DEMO.PRJ", true}, {0, "Demo.Prj", true},
                          {0, "demo.prj.bak", false}, {0, "demo.mdf", false}, {1, "README", true}, {1, "demo.mdf", true}};
    for (const Case &c : cases)
        EXPECT_EQ(matches(c.filter, c.name), c.shown) << c.name;
}

TEST(DesktopPrompterTest, TheUploadNoticeStaysUntilTheUploadEndsOrTheUserClosesIt)
{
    QWidget window;
    window.show();
    const auto notices = [&] {
        QList<QMessageBox *> open;
        for (QMessageBox *box : window.findChildren<QMessageBox *>())
            if (box->isVisible())
                open.append(box);
        return open;
    };
    DesktopPrompter prompter(&window);
    // Opening the notice does not block: it is visible at once and the test goes on.
    prompter.openLoadingNotice("Loading process started.");
    ASSERT_EQ(notices().size(), 1); // shown, and the caller goes on
    EXPECT_EQ(notices().first()->text(), "Loading process started.");
    EXPECT_EQ(notices().first()->windowTitle(), "RVF Utility");
    prompter.closeLoadingNotice(); // the upload ended
    EXPECT_TRUE(notices().isEmpty());

    prompter.openLoadingNotice("Loading process started.");
    QTest::mouseClick(notices().first()->button(QMessageBox::Ok), Qt::LeftButton); // the user closed it
    // Any deleteLater pending after the user's OK runs here, so if the notice deletes itself on
    // close it is gone before closeLoadingNotice looks for it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    prompter.closeLoadingNotice(); // the upload's end finds nothing to close
    prompter.openLoadingNotice("Loading process started.");
    // A second open while one notice is showing still leaves a single visible notice.
    prompter.openLoadingNotice("Loading process started.");
    EXPECT_EQ(notices().size(), 1); // never two
}

TEST(DesktopClipboardTest, CarriesLatin1BytesBothWaysAndNothingWithoutText)
{
    DesktopClipboard clipboard;
    // The text mixes CRLF line ends, a control byte and a byte above 127; all must come back
    // unchanged.
    const std::string bytes = "Command:\r\nABC\r\n\x0c\r\nDescription:\r\nvoil\xe0\r\n";
    clipboard.setText(bytes);
    EXPECT_EQ(clipboard.text(), std::optional<std::string>(bytes));

    auto *image = new QMimeData;
    image->setData("image/png", QByteArray("\x89PNG", 4));
    QGuiApplication::clipboard()->setMimeData(image);
    // Clipboard data with no text at all reads as nullopt rather than an empty string.
    EXPECT_EQ(clipboard.text(), std::nullopt);
}

TEST(PortSettingsDialogTest, ListsPortsSortedAndFallsBackToTheLastRate)
{
    const QStringList rates = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    PortSettingsDialog dialog;
    // Ports are listed sorted and the chosen port is kept; 14400 is not among the rates, so the
    // last rate, 115200, is chosen.
    dialog.setChoices({"COM3", "COM1"}, "COM3", rates, "14400");
    EXPECT_EQ(dialog.portList()->itemText(0), "COM1");
    EXPECT_EQ(dialog.port(), "COM3");
    EXPECT_EQ(dialog.baudRate(), "115200");
    // COM7 is not listed, so the first listed port is chosen, while 9600 is listed and kept.
    dialog.setChoices({"COM1", "COM2"}, "COM7", rates, "9600");
    EXPECT_EQ(dialog.port(), "COM1");
    EXPECT_EQ(dialog.baudRate(), "9600");
}

} // namespace
} // namespace rvf::test
