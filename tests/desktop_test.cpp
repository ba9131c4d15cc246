// The main window as users drive it: offscreen, with the real widgets, the
// message boxes answered by a scripted prompter and the clipboard in memory.

#include "Commands.h"
#include "DownloadBlocks.h"
#include "FileChoosers.h"
#include "ImageInspector.h"
#include "DemoProject.h"
#include "HelpWindow.h"
#include "ImageBuilder.h"
#include "LogoWidget.h"
#include "MainWindow.h"
#include "Panes.h"
#include "PortSettingsDialog.h"
#include "ProjectTexts.h"
#include "ScriptedLinks.h"
#include "Simulator.h"
#include "SingleInstance.h"
#include "TransferTexts.h"
#include "UserSettings.h"
#include "WarningPane.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QSet>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace rvf;
using namespace rvf::test;

namespace {

// The text of each page of a PDF, as pdftotext lays it out.
QStringList pageTexts(const QString &pdf)
{
    // Runs pdftotext with -layout so the columns keep their spacing; the "-" argument sends the
    // text to standard output instead of to a file.
    QProcess toText;
    toText.start("pdftotext", {"-layout", pdf, "-"});
    // A failed or hung run only records a failure. The output read below is then empty and the
    // function returns no pages, so the callers' size checks report it as well.
    EXPECT_TRUE(toText.waitForFinished(30000));
    // Splitting at each form feed gives one piece per page plus the rest after the last one. For
    // "A\fB\f" the pieces are "A", "B" and "".
    QStringList pages = QString::fromLatin1(toText.readAllStandardOutput()).split('\f');
    // Drops that last piece when it holds only whitespace, so "A\fB\f" yields two pages. An empty
    // output splits into one empty piece and yields none.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Two PDFs hold the same text on every page. `rows`: also wrapped at the
// same places (a printer of another resolution measures the words a little
// differently, so a long line may wrap a word earlier or later there).
void expectSamePages(const QStringList &pages, const QStringList &others, const char *what, bool rows = true)
{
    // A differing page count is reported, but the loop still compares the pages both lists have,
    // so the first page that differs is named too.
    EXPECT_EQ(pages.size(), others.size()) << what;
    for (qsizetype page = 0; page < std::min(pages.size(), others.size()); ++page) {
        // With rows false, simplified() turns every run of whitespace, line breaks included, into
        // one space. "a b\nc" and "a\nb c" then both read "a b c", and only the words and their
        // order are compared.
        const QString one = rows ? pages[page] : pages[page].simplified();
        const QString other = rows ? others[page] : others[page].simplified();
        // Converted to std::string so that googletest prints both page texts in the failure
        // message. Pages are counted from one there.
        EXPECT_EQ(one.toStdString(), other.toStdString()) << what << ", page " << page + 1;
    }
}

// "Page size: ..." as pdfinfo tells it.
QString pageSize(const QString &pdf)
{
    // pdfinfo prints one line per property of the file; only the page size line is wanted here.
    QProcess info;
    info.start("pdfinfo", {pdf});
    EXPECT_TRUE(info.waitForFinished(30000));
    // The first line starting with "Page size:" is returned. simplified() collapses the padding
    // after the colon, so two files compare by their values alone.
    for (const QString &line : QString::fromLatin1(info.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Page size:"))
            return line.simplified();
    // No such line, or no output at all, gives an empty string.
    return QString();
}

// Reads a whole file as Latin-1, one character per byte, so the "\r\n" line ends stay as they are
// in the file. A file that cannot be opened reads as an empty string.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// A window on a fresh copy of the demo project, shown, with the user's
// settings emptied first.
class DesktopTest : public ::testing::Test {
protected:
    // Clearing the settings first keeps a window size, splitter sizes or recent projects stored by
    // an earlier test from reaching this one.
    void SetUp() override
    {
        userSettings()->clear();
        // Each test works on its own copy inside the temporary folder, so saves and deletions
        // never touch the project the copy is made from.
        projectPath = copyDemoProject(dir.path());
    }

    // Each call makes a new window that asks its questions through the scripted prompter and
    // copies into the in-memory clipboard. Tests that pass false check the window before any
    // project is open, or open one themselves.
    MainWindow &openWindow(bool openDemo = true)
    {
        window = std::make_unique<MainWindow>(&prompter, &clipboard);
        window->show();
        // Waiting for exposure lets the window lay itself out, so the geometry and visual
        // rectangles used by later clicks are real.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (openDemo)
            window->openAtStart(projectPath);
        return *window;
    }

    QTreeView *tree() const { return window->projectPane()->treeView(); }

    // The tree's index of the message node showing `title`.
    QModelIndex messageIndex(const QString &title) const
    {
        // The tree has one top-level row, the root, and the messages are its children. Only that
        // one level is searched, and the first child showing the title is returned.
        const QAbstractItemModel *model = tree()->model();
        const QModelIndex root = model->index(0, 0);
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QModelIndex index = model->index(row, 0, root);
            if (index.data().toString() == title)
                return index;
        }
        // A missing title records a failure but returns an invalid index, so the test goes on and
        // the later checks on that index fail.
        ADD_FAILURE() << "no node " << title.toStdString();
        return {};
    }

    // The titles of the root's children in the order the tree shows them. Tests compare whole
    // lists or look for one title.
    QStringList nodeTexts() const
    {
        QStringList texts;
        const QAbstractItemModel *model = tree()->model();
        const QModelIndex root = model->index(0, 0);
        for (int row = 0; row < model->rowCount(root); ++row)
            texts << model->index(row, 0, root).data().toString();
        return texts;
    }

    void click(const QModelIndex &index, Qt::KeyboardModifiers modifiers = {})
    {
        // scrollTo comes first because visualRect gives an empty rectangle for a row outside the
        // viewport, and a click at its centre would miss.
        tree()->scrollTo(index);
        // The modifiers let a test extend the selection, as Ctrl does when it marks a second
        // message.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, modifiers, tree()->visualRect(index).center());
    }
    // Unlike click, no scrollTo is done here, so the row must already be visible.
    void doubleClick(const QModelIndex &index)
    {
        const QPoint at = tree()->visualRect(index).center();
        // A single click comes before the double click, so the view sees the press and release a
        // user's double click begins with, and then the double-click event.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, at);
    }

    template <typename T = QWidget>
    T *control(const char *name) const
    {
        // Looks only among the editor form's children, by object name. A missing widget is
        // recorded as a failure and returned as null.
        T *widget = window->editorForm()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Focus on a control as a click on it would put it there.
    void focus(QWidget *widget)
    {
        // MouseFocusReason makes the widget act as if it was clicked into. A line edit given the
        // focus with the Tab key would instead select its whole text.
        widget->setFocus(Qt::MouseFocusReason);
        // Processing events delivers the focus change. The assert then fails when the widget could
        // not take the focus, for example while hidden or disabled.
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    void key(QKeyCombination combination)
    {
        // Keys go to the focused widget, as the keyboard would send them, so shortcuts and key
        // handling are resolved from there. With nothing focused they go to the window.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        // A combination such as Qt::CTRL | Qt::Key_Z is split into the key and its modifiers,
        // which QTest::keyClick takes separately.
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }

    // The demo's image served by a slow receiver, and Download started on it,
    // so that the download is still running while the test acts.
    std::unique_ptr<Simulator> startSlowDownload()
    {
        // Building can fail. The null pointer then returned makes the callers' ASSERT_TRUE stop
        // the test.
        const std::optional<QString> image = buildImage(window->project(), prompter);
        if (!image)
            return nullptr;
        // The simulator serves the built image paced at 9600 baud, which keeps the transfer
        // running while the test acts on the window.
        auto receiver = std::make_unique<Simulator>(QStringList{QStringLiteral("--image"), *image,
                                                                QStringLiteral("--pace"), QStringLiteral("--baud"),
                                                                QStringLiteral("9600")});
        // The port answer is queued before Download is triggered, ready for the port question the
        // command asks.
        prompter.answerPort(Prompter::PortChoice{receiver->pty(), QStringLiteral("9600")});
        window->action(Command::Download)->trigger();
        // The caller holds the simulator, which ends with the test after the window has been
        // closed or the download stopped.
        return receiver;
    }

    // Members are destroyed in reverse order of declaration. The window therefore goes first, the
    // prompter and clipboard it points to outlive it, and the temporary folder is removed last.
    QTemporaryDir dir;
    QString projectPath;
    ScriptedPrompter prompter;
    MemoryClipboard clipboard;
    // Replaced by each openWindow call. A test that needs a second window closes and resets the
    // first one itself.
    std::unique_ptr<MainWindow> window;
};

// --- the journeys ------------------------------------------------------------------

TEST_F(DesktopTest, EditMessageTitleAndParameterThenSaveReachesTheFile)
{
    MainWindow &w = openWindow();
    // The title names the project path and, beside it, the receiver data file.
    EXPECT_EQ(w.windowTitle(), texts::windowTitle().arg(projectPath, QStringLiteral("demo.rdf")));

    click(messageIndex(QStringLiteral("FIX")));
    EXPECT_TRUE(w.action(Command::EditMessage)->isEnabled());
    auto *title = control<QLineEdit>("title");
    EXPECT_EQ(title->text(), QStringLiteral("FIX"));
    // Either a disabled or a read-only title field counts as view mode.
    EXPECT_FALSE(title->isEnabled() && !title->isReadOnly()) << "view mode until Edit Message";

    // The double click opens the message for editing, after which Edit Message is greyed out.
    doubleClick(messageIndex(QStringLiteral("FIX")));
    EXPECT_FALSE(w.action(Command::EditMessage)->isEnabled());
    ASSERT_TRUE(title->isEnabled());

    focus(title);
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("gps"));
    EXPECT_EQ(title->text(), QStringLiteral("GPS")) << "the title field forces capitals";

    // The last parameter, REFID, is optional: make it mandatory.
    auto *parameters = control<QTreeView>("parameterTree");
    // The parameter list's last top-level row; in the demo's FIX message that is REFID.
    const QModelIndex last = parameters->model()->index(parameters->model()->rowCount() - 1, 0);
    parameters->scrollTo(last);
    QTest::mouseClick(parameters->viewport(), Qt::LeftButton, {}, parameters->visualRect(last).center());
    auto *optional = control<QCheckBox>("optional");
    // The check box follows the selected parameter, so it must start checked for the click to make
    // REFID mandatory.
    ASSERT_TRUE(optional->isChecked());
    QTest::mouseClick(optional, Qt::LeftButton);
    EXPECT_FALSE(optional->isChecked());

    // Stored as it was, without a header: only the title changed.
    QTest::mouseClick(control<QAbstractButton>("saveMessage"), Qt::LeftButton);
    // On failure the whole list of node titles is printed.
    EXPECT_TRUE(nodeTexts().contains(QStringLiteral("GPS"))) << nodeTexts().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(nodeTexts().contains(QStringLiteral("FIX")));

    // Save writes the message file beside the project, and the saved text starts with the renamed
    // command block.
    w.action(Command::Save)->trigger();
    const QString saved = readText(dir.filePath(QStringLiteral("demo.mdf")));
    EXPECT_TRUE(saved.startsWith(QStringLiteral("Command:\r\nGPS\r\n"))) << saved.left(300).toStdString();
    // In the saved line the element before REFID keeps its square brackets, while REFID itself
    // follows without them.
    EXPECT_TRUE(saved.contains(QStringLiteral("[DGPSAGE(03.1AC_REAL)],REFID("))) << saved.left(600).toStdString();
}

TEST_F(DesktopTest, UndoFollowsTheFocus)
{
    // Two undo histories are checked: the focused line edit's own, and the project's snapshot,
    // which serves the tree.
    MainWindow &w = openWindow();
    doubleClick(messageIndex(QStringLiteral("TIM")));
    auto *description = control<QLineEdit>("description");
    const QString before = description->text();
    focus(description);
    // end(false) moves the cursor to the end without selecting, so the "!" is appended instead of
    // replacing the text.
    description->end(false);
    QTest::keyClicks(description, QStringLiteral("!"));
    EXPECT_EQ(description->text(), before + QStringLiteral("!"));

    // In the form: the editor's own history, also through the second key.
    key(Qt::ALT | Qt::Key_Backspace);
    // Alt+Backspace removed just the typed "!".
    EXPECT_EQ(description->text(), before);
    QTest::mouseClick(control<QAbstractButton>("saveMessage"), Qt::LeftButton);

    // On the tree: the project's snapshot, taken by Delete.
    focus(tree());
    // The click selects SPD while the tree holds the focus.
    click(messageIndex(QStringLiteral("SPD")));
    // The confirmation is queued before Delete is sent, and Yes lets the deletion go on.
    prompter.answer(texts::deleteSelectedMessages(), Button::Yes);
    key(Qt::Key_Delete);
    EXPECT_FALSE(nodeTexts().contains(QStringLiteral("SPD")));
    ASSERT_TRUE(w.action(Command::Undo)->isEnabled());
    // Ctrl+Z on the tree brings SPD back. Undo is greyed afterwards, so the one snapshot has been
    // used.
    key(Qt::CTRL | Qt::Key_Z);
    EXPECT_TRUE(nodeTexts().contains(QStringLiteral("SPD")));
    EXPECT_FALSE(w.action(Command::Undo)->isEnabled());
}

TEST_F(DesktopTest, PastingATakenTitleAsksForANewOne)
{
    MainWindow &w = openWindow();
    // The node count before pasting; the paste must add exactly one.
    const int before = nodeTexts().size();
    focus(tree());
    click(messageIndex(QStringLiteral("TIM")));
    key(Qt::CTRL | Qt::Key_Insert); // the second Copy key
    ASSERT_TRUE(clipboard.content.has_value());

    // Two answers are queued for the title question. The first, "fix", is already taken once it is
    // in capitals; the second is "zzq".
    prompter.newTitle(texts::titleTaken().arg(QStringLiteral("TIM")), {QStringLiteral("fix"), QStringLiteral("zzq")});
    key(Qt::SHIFT | Qt::Key_Insert); // the second Paste key
    // Only the copied title was ever offered as the dialog's preset.
    EXPECT_EQ(prompter.presetTitles, QStringList{QStringLiteral("TIM")});
    EXPECT_TRUE(prompter.shown().contains(texts::titleTaken().arg(QStringLiteral("FIX"))))
        << "a taken answer is refused and the dialog asks again";
    // The refused answer added nothing. The second one added a single message, titled in capitals.
    EXPECT_EQ(nodeTexts().size(), before + 1);
    EXPECT_TRUE(nodeTexts().contains(QStringLiteral("ZZQ")));
    EXPECT_TRUE(w.project().modified());
}

TEST_F(DesktopTest, TextCommandsGoToTheFocusedField)
{
    MainWindow &w = openWindow();
    doubleClick(messageIndex(QStringLiteral("FIX")));
    auto *description = control<QLineEdit>("description");
    focus(description);
    // deselect leaves no selection, so Select All has visible work to do.
    description->deselect();
    // The message count before the commands; Delete below must leave it unchanged.
    const int messages = static_cast<int>(w.project().messages().size());

    // Select All and Copy from the menu act on the field, not on the messages.
    w.action(Command::SelectAll)->setEnabled(true);
    // Triggered as from the menu, the command reaches the focused line edit and selects its text.
    w.action(Command::SelectAll)->trigger();
    EXPECT_EQ(description->selectedText(), description->text());
    w.action(Command::Copy)->setEnabled(true);
    // The clipboard is emptied first, so that any Copy into the project's clipboard would show.
    clipboard.content.reset();
    w.action(Command::Copy)->trigger();
    EXPECT_FALSE(clipboard.content.has_value()) << "the project's clipboard stays untouched";
    w.action(Command::Delete)->setEnabled(true);
    // Delete with the whole text selected clears the field and removes no message.
    w.action(Command::Delete)->trigger();
    EXPECT_TRUE(description->text().isEmpty());
    EXPECT_EQ(static_cast<int>(w.project().messages().size()), messages);
}

TEST_F(DesktopTest, TheTreesMenuIsTheEditMenuAndActsOnTheMessages)
{
    MainWindow &w = openWindow();
    // A message is selected in the tree while the keyboard is in the form's filter field. The menu
    // must act on the tree's selection, not on the focused field.
    click(messageIndex(QStringLiteral("TIM")));
    focus(control<QLineEdit>("availableFilter")); // the keyboard is elsewhere

    QMenu *shown = nullptr;
    // The zero-delay timer fires inside the popup's own event loop, once the menu is open. It
    // records the popup, triggers Copy as a click on the item would, and closes the menu so the
    // loop ends.
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        w.action(Command::Copy)->trigger(); // as a click on the item would
        if (shown)
            shown->close();
    });
    // Emitting the pane's signal directly stands for a right click at that point of the tree.
    emit w.projectPane()->contextMenuRequested(tree()->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(shown, w.editMenu());
    ASSERT_TRUE(clipboard.content.has_value());
    // The copied message has the same text form as the message file and starts with its command
    // block.
    EXPECT_TRUE(QString::fromLatin1(*clipboard.content).startsWith(QStringLiteral("Command:\r\nTIM\r\n")));
}

TEST_F(DesktopTest, PrintingAndExportingTheMarkedMessages)
{
    MainWindow &w = openWindow();
    const QString pdf = dir.filePath("printed.pdf");
    int asked = 0, offeredPages = 0;
    QPrinter::PrintRange range = QPrinter::AllPages;
    // The chooser replaces the print dialog. It counts its calls, keeps the page count offered,
    // and sends the output to one PDF file with the current range.
    w.setPrinterChooser([&](QPrinter &printer, int pages) {
        ++asked;
        offeredPages = pages;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // range is captured by reference, so setting it to PageRange later makes the next print
        // take page 2 alone through setFromTo.
        printer.setPrintRange(range);
        if (range == QPrinter::PageRange)
            printer.setFromTo(2, 2);
        return true;
    });
    // Without -layout, because only the order of the texts matters here.
    const auto printedText = [&] {
        QProcess toText;
        toText.start("pdftotext", {pdf, "-"});
        EXPECT_TRUE(toText.waitForFinished(30000));
        return QString::fromLatin1(toText.readAllStandardOutput());
    };

    // Nothing marked (the caret on the root): no dialog.
    click(tree()->model()->index(0, 0));
    // With the caret on the root no message is marked, so Print returns before asking for a
    // printer.
    w.action(Command::Print)->trigger();
    EXPECT_EQ(asked, 0);

    // Two messages marked with Ctrl: both, in project order, each with its banner.
    click(messageIndex("TIM"));
    // Ctrl adds FIX to TIM, so two messages are marked.
    click(messageIndex("FIX"), Qt::ControlModifier);
    w.action(Command::Print)->trigger();
    ASSERT_EQ(asked, 1);
    EXPECT_GE(offeredPages, 1);
    QString text = printedText();
    // FIX comes before TIM in the output although TIM was clicked first, so the order is the
    // project's and not the selection's.
    EXPECT_LT(text.indexOf("$FIX message"), text.indexOf("$TIM message"));
    EXPECT_TRUE(text.contains("Position fix with hemispheres")) << text.toStdString();

    // All messages, then the second page alone.
    w.action(Command::SelectAll)->trigger();
    w.action(Command::Print)->trigger();
    // The page count offered to the chooser for all messages. It must equal the number of pages in
    // the PDF produced.
    const int allPages = offeredPages;
    ASSERT_GT(allPages, 2);
    const QString all = printedText();
    const QStringList printedPages = pageTexts(pdf);
    EXPECT_EQ(printedPages.size(), allPages);
    range = QPrinter::PageRange;
    w.action(Command::Print)->trigger();
    text = printedText();
    // Every page ends with a form feed, so one form feed means one page.
    EXPECT_EQ(text.count('\f'), 1) << "one page";
    // value(1) is the second page of the full print. Its start must match the first 40 characters
    // of the single-page print.
    EXPECT_TRUE(all.split('\f').value(1).trimmed().startsWith(text.trimmed().left(40)));

    // Export as PDF: a name typed without ".pdf" gets it; the pages are those
    // of Print and of rvfutil, page for page, in the one page setup.
    prompter.choose("Export as PDF", dir.filePath("exported"));
    // The chooser returned a name without an extension, and the export adds ".pdf".
    w.action(Command::ExportPdf)->trigger();
    // The export chooser opens in the project's folder. The folder is compared after cleanPath, so
    // a trailing slash does not matter.
    EXPECT_EQ(prompter.chooserFolders.last(), QDir::cleanPath(dir.path())) << "the project's folder";
    const QStringList exported = pageTexts(dir.filePath("exported.pdf"));
    // Compared with the printed pages while ignoring line breaks, because the printer may measure
    // the words at another resolution.
    expectSamePages(exported, printedPages, "Print", false);
    QProcess rvfutil;
    // The command-line tool's path is fixed at build time. Its PDF must match the export wrap for
    // wrap, and in page size too.
    rvfutil.start(QStringLiteral(RVFUTIL_PATH), {"print", projectPath, "--pdf", dir.filePath("rvfutil.pdf")});
    ASSERT_TRUE(rvfutil.waitForFinished(60000));
    ASSERT_EQ(rvfutil.exitCode(), 0) << rvfutil.readAllStandardError().toStdString();
    expectSamePages(exported, pageTexts(dir.filePath("rvfutil.pdf")), "rvfutil print --pdf");
    EXPECT_EQ(pageSize(dir.filePath("exported.pdf")), pageSize(dir.filePath("rvfutil.pdf")));
    // A target that is not a regular file is refused and left as it is.
    QDir().mkpath(dir.filePath("taken.pdf"));
    // The chosen target is a folder named taken.pdf, and the error text is queued for the export
    // to show.
    prompter.choose("Export as PDF", dir.filePath("taken.pdf"))
        .answer(QString("The PDF file %1 could not be written.").arg(dir.filePath("taken.pdf")));
    w.action(Command::ExportPdf)->trigger();
    // The folder is still a folder after the refused export.
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.pdf")).isDir());
}

TEST_F(DesktopTest, ReceiverMemoryCountsTheFormsUnsavedEdits)
{
    // Nothing to count before a project is open.
    MainWindow &w = openWindow(false);
    // A short wait lets any pending update of the label run before the label is checked to be
    // hidden.
    QTest::qWait(300);
    EXPECT_FALSE(w.receiverMemory()->isVisible()) << w.receiverMemory()->text().toStdString();
    w.openAtStart(projectPath);

    // Recomputes the needed bytes from the project's current message definitions on each call, so
    // it can be compared both before and after changes.
    const auto expected = [&w] { return receiverMemoryText(descriptorBytesNeeded(w.project().messageDefs())); };
    const QString opened = expected();
    // QTRY_COMPARE polls while serving events, because the label need not update at once.
    QTRY_COMPARE(w.receiverMemory()->text(), opened);
    EXPECT_TRUE(w.receiverMemory()->isVisible());

    // Removing a parameter in the form shows at once what the message will
    // take, before it is saved.
    doubleClick(messageIndex(QStringLiteral("FIX")));
    auto *parameters = control<QTreeView>("parameterTree");
    QTest::mouseClick(parameters->viewport(), Qt::LeftButton, {},
                      parameters->visualRect(parameters->model()->index(0, 0)).center());
    // Removes the first parameter of FIX while it is still being edited. The label changes even
    // though nothing is saved yet.
    QTest::mouseClick(control<QAbstractButton>("remove"), Qt::LeftButton);
    QTRY_VERIFY(w.receiverMemory()->text() != opened);
    const QString edited = w.receiverMemory()->text();

    QTest::mouseClick(control<QAbstractButton>("saveMessage"), Qt::LeftButton);
    // After saving, the bytes computed from the project equal what the label showed during the
    // edit.
    EXPECT_EQ(expected(), edited) << "what the form showed is what was saved";
    EXPECT_FALSE(w.receiverMemory()->property("overBudget").toBool());

    // A project that misses the receiver's memory says so before any upload.
    MessageDef big = w.project().messages().front()->def;
    // A copy of the first message grows to 100 items by repeating its first item.
    while (big.itemCount() < 100)
        big.addItem(big.item(0));
    // Fifteen new messages are added. Each one titled NEW, or starting with NEW, then takes the
    // large definition.
    for (int copy = 0; copy < 15; ++copy)
        w.action(Command::AddNewMessage)->trigger();
    for (const auto &entry : w.project().messages())
        if (entry->def.title() == "NEW" || entry->def.title().starts_with("NEW"))
            entry->def = big;
    // The label is then polled until it marks itself over budget, and its text matches the count
    // computed from the changed project.
    w.action(Command::SelectAll)->trigger();
    QTRY_VERIFY(w.receiverMemory()->property("overBudget").toBool());
    EXPECT_EQ(w.receiverMemory()->text(), expected());
}

TEST_F(DesktopTest, ClosingWithChangesAsksAndCancelKeepsTheProgram)
{
    MainWindow &w = openWindow();
    doubleClick(messageIndex(QStringLiteral("FIX"))); // Edit Message marks the project changed
    ASSERT_TRUE(w.project().modified());

    // With Cancel in the save question, close() returns false and the window stays open.
    prompter.answer(texts::saveQuestion().arg(projectPath), Button::Cancel);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());

    // With No the window closes without saving, and close() returns true.
    prompter.answer(texts::saveQuestion().arg(projectPath), Button::No);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(DesktopTest, EndingDuringADownloadAsksAndWaitsForTheWorker)
{
    MainWindow &w = openWindow();
    // The paced receiver keeps the download going while the window is asked to close.
    const auto receiver = startSlowDownload();
    ASSERT_TRUE(receiver);
    // Waits up to ten seconds for the logo animation, which the test elsewhere shows running only
    // during a transfer.
    QTRY_VERIFY_WITH_TIMEOUT(w.logo()->running(), 10000);
    ASSERT_TRUE(w.transfers().downloading());

    // Closing during a download asks the terminate question. Cancel keeps both the window and the
    // download.
    prompter.answer(transferTexts::terminateDownload(), Button::Cancel);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.transfers().downloading()) << "Cancel keeps the download going";

    prompter.answer(transferTexts::terminateDownload(), Button::Ok);
    // The result of close is not checked: the window hides only once the worker has ended, which
    // is waited for below for up to 30 seconds.
    w.close();
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 30000);
    EXPECT_FALSE(w.transfers().downloading()) << "the window closed only after the worker ended";
    EXPECT_FALSE(w.logo()->running());
}

// What the status bar showed at each block: the bar's visibility, value and
// maximum, taken after the window has handled the report.
struct ProgressSeen {
    // visible, value and maximum are the progress bar's state. total is the total carried by the
    // signal.
    bool visible = false;
    int value = 0, maximum = 0, total = 0;
};

TEST_F(DesktopTest, DownloadingTheDemoImageGivesAProjectThatOpensInTheWindow)
{
    MainWindow &w = openWindow();
    const QStringList uploadedNodes = nodeTexts();
    // The image is built from the open project, and the test later compares what comes back with
    // this project.
    const std::optional<QString> image = buildImage(w.project(), prompter);
    ASSERT_TRUE(image.has_value());
    std::string error;
    // Inspecting the image gives its packed size, from which the expected number of blocks
    // follows.
    const auto inspected = inspectImage(readText(*image).toLatin1().toStdString(), error);
    ASSERT_TRUE(inspected.has_value()) << error;
    const int blocks = DownloadBlocks::blocksFor(inspected->packHeader.packedSize);

    // This simulator serves the image without the pacing used by the slow download.
    Simulator receiver({QStringLiteral("--image"), *image});
    const QString target = dir.filePath(QStringLiteral("downloaded/back.prj"));
    QDir().mkpath(dir.filePath(QStringLiteral("downloaded")));
    // The port and then the save chooser are answered, in the order the download asks them.
    prompter.answerPort(Prompter::PortChoice{receiver.pty(), QStringLiteral("115200")})
        .choose(transferTexts::saveDownloadTitle(), target);
    std::vector<ProgressSeen> seen;
    // Connected after the window was built, so as a direct connection this lambda runs after any
    // handler connected earlier, and it reads the bar once that report has been handled.
    QObject::connect(&w.transfers(), &TransferController::blockProgress, &w, [&](int, int total) {
        seen.push_back({w.transferProgress()->isVisible(), w.transferProgress()->value(),
                        w.transferProgress()->maximum(), total});
    });
    // The spy's wait spins the event loop, so the transfer and the window's handlers run while the
    // test waits.
    QSignalSpy finished(&w.transfers(), &TransferController::downloadFinished);
    w.action(Command::Download)->trigger();
    ASSERT_TRUE(finished.wait(60000));

    ASSERT_FALSE(seen.empty());
    // Every report shows the bar, and both its maximum and the reported total equal the expected
    // block count.
    for (const ProgressSeen &at : seen) {
        EXPECT_TRUE(at.visible);
        EXPECT_EQ(at.maximum, blocks);
        EXPECT_EQ(at.total, blocks);
    }
    // The last report fills the bar completely.
    EXPECT_EQ(seen.back().value, blocks);
    EXPECT_EQ(w.transferProgress()->text(), QStringLiteral("%1 of %1 blocks").arg(blocks));
    // At the end the bar and the time estimate are hidden, while the status keeps the result.
    EXPECT_FALSE(w.transferProgress()->isVisible()) << "gone at the end";
    EXPECT_FALSE(w.timeLeft()->isVisible());
    EXPECT_EQ(w.transferStatus()->text(), QStringLiteral("RVF data successfully downloaded and stored."));
    EXPECT_TRUE(w.action(Command::Download)->isEnabled());
    EXPECT_FALSE(w.action(Command::StopConnection)->isEnabled());

    // The download is a project like any other: File > Open shows it. The
    // news of the download goes with that next command.
    prompter.choose(choosers::openProject().title, target);
    // Opening the downloaded project is the next command, so it clears the result text.
    w.action(Command::Open)->trigger();
    EXPECT_EQ(w.transferStatus()->text(), QString());
    EXPECT_EQ(w.windowTitle(), texts::windowTitle().arg(target, QStringLiteral("back.rdf")));
    // The downloaded project's tree shows the same titles, in the same order, as the project
    // uploaded.
    EXPECT_EQ(nodeTexts(), uploadedNodes);
    EXPECT_TRUE(w.warningLog().empty()) << w.warningLog().text();
}

TEST_F(DesktopTest, UploadWithABlockTheReceiverNeverAnswersEndsWithTheResultText)
{
    MainWindow &w = openWindow();
    // The simulator drops block 3 of the upload, so the upload waits for an answer that never
    // comes.
    Simulator receiver({QStringLiteral("--upload-drop-block"), QStringLiteral("3")});
    prompter.answerPort(Prompter::PortChoice{receiver.pty(), QStringLiteral("115200")});
    int shownDuring = -1, maximum = 0;
    QObject::connect(&w.transfers(), &TransferController::blockProgress, &w, [&](int done, int total) {
        // Keeps the number of blocks done when the bar was visible, or -1 when it was not.
        shownDuring = w.transferProgress()->isVisible() ? done : -1;
        maximum = total;
    });
    w.action(Command::Upload)->trigger();
    ASSERT_TRUE(w.transfers().uploading());
    // While it runs, no second transfer can start, from the menu or otherwise.
    EXPECT_FALSE(w.action(Command::Upload)->isEnabled());
    EXPECT_FALSE(w.action(Command::Download)->isEnabled());
    EXPECT_TRUE(w.action(Command::StopConnection)->isEnabled());
    // Triggering the greyed action, and calling downloadCommand directly, must both leave the
    // running upload alone.
    w.action(Command::Download)->trigger();
    w.transfers().downloadCommand();
    // Nor from the keyboard: in the open File menu the keys of the two items
    // do nothing.
    QMenu *fileMenu = w.menuBar()->actions().value(0)->menu();
    // The first menu of the menu bar is File. Its D and U keys must do nothing while the upload
    // runs.
    ASSERT_NE(fileMenu, nullptr);
    fileMenu->popup(w.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(fileMenu->isVisible());
    QTest::keyClick(fileMenu, Qt::Key_D);
    QTest::keyClick(fileMenu, Qt::Key_U);
    fileMenu->close();
    EXPECT_FALSE(w.transfers().downloading());

    // The upload's result is shown through the prompter with this text.
    prompter.answer(QStringLiteral("Timeout."));
    bool barBesideResult = true;
    // Called while a message is shown. When the result appears it records whether the bar or the
    // time estimate is still on screen.
    prompter.whileShown = [&](const QString &text) {
        if (text == QStringLiteral("Timeout."))
            barBesideResult = w.transferProgress()->isVisible() || w.timeLeft()->isVisible();
    };
    QSignalSpy finished(&w.transfers(), &TransferController::uploadFinished);
    ASSERT_TRUE(finished.wait(60000));
    // The first argument of the first uploadFinished emission.
    EXPECT_EQ(finished.at(0).at(0).toInt(), 9);
    EXPECT_TRUE(prompter.shown().contains(transferTexts::loadingStarted()));
    EXPECT_EQ(w.transferStatus()->text(), QStringLiteral("Timeout."));
    // The last report made while the bar was visible counted three blocks done.
    EXPECT_EQ(shownDuring, 3) << "blocks 0 to 2 went through, and the bar showed them";
    EXPECT_GT(maximum, 3);
    EXPECT_FALSE(barBesideResult) << "the bar is gone before the result is shown";
    // The hook is removed so that it no longer refers to this test's locals.
    prompter.whileShown = {};
    EXPECT_FALSE(w.transferProgress()->isVisible());
    EXPECT_TRUE(w.action(Command::Upload)->isEnabled());
    EXPECT_TRUE(w.action(Command::Download)->isEnabled());
    EXPECT_FALSE(w.action(Command::StopConnection)->isEnabled());
    EXPECT_FALSE(w.logo()->running());

    // The result stays until the next command, whichever it is.
    w.action(Command::ShowWarnings)->trigger();
    EXPECT_EQ(w.transferStatus()->text(), QString());

    // Once it has ended, the same key starts a download (declined at the port).
    prompter.answerPort(std::nullopt);
    // The port dialog is declined, and the download command still ends with downloadFinished,
    // started from the File menu's D key.
    QSignalSpy downloaded(&w.transfers(), &TransferController::downloadFinished);
    // The same File menu as before, now with no transfer running.
    fileMenu->popup(w.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(fileMenu->isVisible());
    QTest::keyClick(fileMenu, Qt::Key_D);
    ASSERT_TRUE(downloaded.wait(10000));
}

TEST_F(DesktopTest, StoppingADownloadLeavesTheWindowUsable)
{
    MainWindow &w = openWindow();
    const auto receiver = startSlowDownload();
    ASSERT_TRUE(receiver);
    // Waits up to 30 seconds for the bar to appear.
    QTRY_VERIFY_WITH_TIMEOUT(w.transferProgress()->isVisible(), 30000);
    EXPECT_TRUE(w.logo()->running());
    EXPECT_FALSE(w.action(Command::Upload)->isEnabled());
    EXPECT_FALSE(w.action(Command::Download)->isEnabled());
    EXPECT_TRUE(w.action(Command::StopConnection)->isEnabled());

    // Opening a project meanwhile offers its Upload, but not while the
    // download runs.
    prompter.choose(choosers::openProject().title, projectPath);
    // A project is opened while the download runs. Its Upload stays greyed until the download
    // ends.
    w.action(Command::Open)->trigger();
    EXPECT_FALSE(w.action(Command::Upload)->isEnabled());

    // The status bar reports the running download.
    QTRY_COMPARE(w.transferStatus()->text(), transferTexts::downloading());
    prompter.answer(transferTexts::terminateDownload(), Button::Ok);
    QSignalSpy stopped(&w.transfers(), &TransferController::connectionStopped);
    // The stop asks the terminate question, answered Ok above. The command is greyed at once while
    // the stop waits for the worker.
    w.action(Command::StopConnection)->trigger();
    EXPECT_FALSE(w.action(Command::StopConnection)->isEnabled()) << "no second stop while the first one waits";
    ASSERT_TRUE(stopped.wait(10000));
    // After the stop nothing is busy, the window is enabled and both transfer commands are offered
    // again.
    EXPECT_FALSE(w.transfers().busy());
    EXPECT_EQ(w.transferStatus()->text(), QString()) << "nothing is downloading any more";
    EXPECT_FALSE(w.transferProgress()->isVisible());
    EXPECT_FALSE(w.logo()->running());
    EXPECT_TRUE(w.action(Command::Download)->isEnabled());
    EXPECT_TRUE(w.action(Command::Upload)->isEnabled());
    EXPECT_FALSE(w.action(Command::StopConnection)->isEnabled());
    EXPECT_TRUE(w.isEnabled());

    // And the next command runs: a new download, declined at the port dialog.
    prompter.answerPort(std::nullopt);
    QSignalSpy finished(&w.transfers(), &TransferController::downloadFinished);
    // Even with the port declined the command finishes, which shows the window takes commands
    // again.
    w.action(Command::Download)->trigger();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(w.action(Command::Download)->isEnabled());
}

// Each project starts the warning window with its own lines: those of the
// project before it go when another is opened or made.
TEST_F(DesktopTest, TheWarningWindowShowsTheLinesOfTheProjectOpen)
{
    // A second copy of the demo in its own folder, which is made faulty below.
    const QString faulty = copyDemoProject(dir.filePath("faulty"));
    {
        // The file lives in its own scope, so it is closed and its bytes are written before the
        // window reads it.
        QFile mdf(dir.filePath("faulty/demo.mdf"));
        ASSERT_TRUE(mdf.open(QIODevice::Append));
        // Appends a block without its title line, and opening the project reports it in the
        // warning pane.
        mdf.write("Type:\r\noutput,ascii,kelvorn\r\n\f\r\n"); // a block without its title
    }
    MainWindow &w = openWindow(false);
    const auto pane = [&w] { return w.warningPane()->toPlainText(); };
    w.openAtStart(faulty);
    // The pane's first line is the report on the faulty block.
    ASSERT_TRUE(pane().startsWith("Bad command format")) << pane().toStdString();
    const QString faultyLines = pane();

    prompter.choose("Open Project", projectPath);
    // Opening the demo replaces the faulty project's lines with the demo's, of which there are
    // none.
    w.action(Command::Open)->trigger();
    EXPECT_EQ(w.project().projectPath(), projectPath);
    EXPECT_EQ(pane(), "") << "the demo reports nothing";

    prompter.choose("Open Project", faulty);
    w.action(Command::Open)->trigger();
    // Opening the faulty project again shows its lines once, not added after the old ones.
    EXPECT_EQ(pane(), faultyLines) << "its own lines, once";

    // New asks for the project file and then for the receiver data file, answered in that order.
    prompter.choose("New Project", dir.filePath("fresh.prj"))
        .choose("Attach receiver data file", dir.filePath("demo.rdf"));
    w.action(Command::New)->trigger();
    EXPECT_EQ(w.project().projectPath(), dir.filePath("fresh.prj"));
    EXPECT_EQ(pane(), "");

    // An open that does not happen leaves the lines of the project that stays.
    w.openAtStart(faulty);
    // The chosen file does not exist. The open fails with the queued message, and the faulty
    // project stays open with its lines.
    prompter.choose("Open Project", dir.filePath("none.prj"))
        .answer(texts::unableToOpenFile().arg(dir.filePath("none.prj")));
    w.action(Command::Open)->trigger();
    EXPECT_EQ(pane(), faultyLines);
}

// --- the frame ---------------------------------------------------------------------

// At the first start the tree is wide enough for "User Defined Messages".
TEST_F(DesktopTest, TheFirstStartShowsTheWholeRootOfTheTree)
{
    MainWindow &w = openWindow();
    // The tree's pane, first in the inner splitter, is at least the window's default width for it.
    ASSERT_GE(w.innerSplitter()->sizes().at(0), MainWindow::kProjectPaneWidth);
    EXPECT_EQ(tree()->model()->index(0, 0).data().toString(), QString::fromLatin1(Project::kRootText));
    // Processing events lets the tree's column width follow its contents before it is measured.
    QApplication::processEvents();
    // The column takes the width of its widest row (the root).
    EXPECT_LE(tree()->columnWidth(0), tree()->viewport()->width());
}

TEST_F(DesktopTest, AWarningPaneHiddenAndShownGetsItsHeightBack)
{
    MainWindow &w = openWindow(false);
    QSplitter *outer = w.outerSplitter();
    // kWarningPaneHeight is the pane's height when it is first shown.
    EXPECT_EQ(outer->sizes().at(1), MainWindow::kWarningPaneHeight) << "100 pixels when first shown";
    // firstWidth, given the default pane width, returns what the splitter uses at the start.
    EXPECT_EQ(w.innerSplitter()->sizes().at(0), w.projectPane()->firstWidth(MainWindow::kProjectPaneWidth));
    EXPECT_TRUE(w.action(Command::ShowWarnings)->isChecked());

    // A height of 160 is set before hiding, so the next show must restore exactly that.
    outer->setSizes({outer->height() - 160, 160});
    w.action(Command::ShowWarnings)->trigger();
    // Hidden through the command, the pane takes zero height in the splitter and the command is
    // unchecked.
    EXPECT_EQ(outer->sizes().at(1), 0);
    EXPECT_FALSE(w.action(Command::ShowWarnings)->isChecked());

    // Lines arriving meanwhile are kept.
    w.warningLog().appendWarning("while hidden");
    // Shown again, the pane has its 160 pixels back and holds the line logged while it was hidden.
    w.action(Command::ShowWarnings)->trigger();
    EXPECT_EQ(outer->sizes().at(1), 160);
    EXPECT_TRUE(w.warningPane()->toPlainText().contains(QStringLiteral("while hidden")));

    w.action(Command::ClearWarnings)->trigger();
    EXPECT_TRUE(w.warningPane()->toPlainText().isEmpty());
}

TEST_F(DesktopTest, ADisabledCommandIsGrayInMenuAndToolBarAndStaysSo)
{
    MainWindow &w = openWindow(false);
    // Enabled and then disabled again, so the last state must hold in both the menu and the tool
    // bar.
    w.enableCommand(ID_UPLOAD, true);
    w.enableCommand(ID_UPLOAD, false);
    QAction *upload = w.action(Command::Upload);
    EXPECT_FALSE(upload->isEnabled());
    // The tool bar's button for the same action.
    auto *button = qobject_cast<QToolButton *>(w.toolBar()->widgetForAction(upload));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());

    // associatedObjects lists where the action was added, and the first one must be a menu. That
    // menu is opened and closed.
    QMenu *file = qobject_cast<QMenu *>(upload->associatedObjects().value(0));
    ASSERT_NE(file, nullptr);
    file->popup(QPoint(0, 0));
    // Events are processed so the menu's opening is handled before it closes.
    QApplication::processEvents();
    file->close();
    // Opening the menu did not enable the command again.
    EXPECT_FALSE(upload->isEnabled());
    EXPECT_FALSE(button->isEnabled());

    w.enableCommand(ID_UPLOAD, true);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(DesktopTest, ToolBarOrderAndSeparators)
{
    MainWindow &w = openWindow(false);
    QStringList order;
    // Separators are written as "|", and every other action by its tool tip.
    for (QAction *action : w.toolBar()->actions())
        order << (action->isSeparator() ? QStringLiteral("|") : action->toolTip());
    EXPECT_EQ(order.join(QLatin1Char(',')),
              QStringLiteral("New project,Open project,Save project,|,Add new message,|,Cut,Copy,Paste,Undo,Delete,|,"
                             "Print,|,Upload,Stop connection,Download,|,About,Help"));
}

TEST_F(DesktopTest, AboutBoxCarriesBothVersions)
{
    MainWindow &w = openWindow(false);
    QStringList texts;
    // The zero-delay timer runs inside the About box's own event loop, once the box is the active
    // modal widget. ASSERT_NE there returns from the lambda only.
    QTimer::singleShot(0, [&texts] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        for (const QLabel *label : box->findChildren<QLabel *>())
            texts << label->text();
        // Closing the box ends its event loop, so trigger returns.
        box->close();
    });
    w.action(Command::About)->trigger();
    EXPECT_TRUE(texts.contains(QStringLiteral("(RVF Version 1.03)"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 1.0.0.3"))) << texts.join('|').toStdString();
}

TEST_F(DesktopTest, LogoKeepsItsCornerAndAnimatesOnlyDuringATransfer)
{
    MainWindow &w = openWindow(false);
    // At both window sizes the logo's gap to the right edge must stay the same.
    for (const QSize size : {QSize(900, 600), QSize(1200, 700)}) {
        w.resize(size);
        QApplication::processEvents();
        // geometry().right() is the logo's last pixel column, x plus width minus 1. A logo ending
        // at column 879 in a window 900 wide leaves 900 - 879 - 1 = 20 pixels.
        EXPECT_EQ(w.width() - w.logo()->geometry().right() - 1, MainWindow::kLogoRightMargin);
    }
    EXPECT_FALSE(w.logo()->running());
    w.startAnimation();
    EXPECT_TRUE(w.logo()->running());
    // Polls until the running animation has moved past frame 0.
    QTRY_VERIFY(w.logo()->frame() != 0);
    w.stopAnimation();
    EXPECT_FALSE(w.logo()->running());
    EXPECT_EQ(w.logo()->frame(), 0) << "stopped on the first frame";

    // setStatusText writes into the transfer status label.
    w.setStatusText(QStringLiteral("Connecting"));
    EXPECT_EQ(w.transferStatus()->text(), QStringLiteral("Connecting"));
}

TEST_F(DesktopTest, F6GoesRoundThePanes)
{
    MainWindow &w = openWindow();
    focus(tree());
    // F6 goes from the tree to a widget inside the editor form, then to the warning pane, then
    // back round to the tree. Shift+F6 goes the other way.
    key(Qt::Key_F6);
    EXPECT_TRUE(w.editorForm()->isAncestorOf(QApplication::focusWidget()));
    key(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), w.warningPane());
    key(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), tree());
    key(Qt::SHIFT | Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), w.warningPane());

    // A hidden warning pane is passed by.
    w.action(Command::ShowWarnings)->trigger();
    // With the warning pane hidden, Shift+F6 from the tree skips it and lands in the form.
    focus(tree());
    key(Qt::SHIFT | Qt::Key_F6);
    EXPECT_TRUE(w.editorForm()->isAncestorOf(QApplication::focusWidget()));
}

// The keys every desktop program has, beside the receiver tools' own table.
TEST_F(DesktopTest, TheUsualFileKeysReachTheirCommands)
{
    MainWindow &w = openWindow();
    focus(tree());
    // nullopt cancels the chooser. It is queued before each key, ready for the chooser that the
    // command asks.
    prompter.choose(choosers::openProject().title, std::nullopt);
    key(Qt::CTRL | Qt::Key_O);
    prompter.choose(choosers::saveProjectAs().title, std::nullopt);
    key(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    // Both queued choosers were asked, so both keys reached their commands.
    prompter.expectDone();

    const QString spd = QStringLiteral("Command:\r\nSPD\r\n");
    // The saved file holds the SPD command block before the message is deleted.
    ASSERT_TRUE(readText(dir.filePath(QStringLiteral("demo.mdf"))).contains(spd));
    click(messageIndex(QStringLiteral("SPD")));
    prompter.answer(texts::deleteSelectedMessages(), Button::Yes);
    key(Qt::Key_Delete);
    ASSERT_TRUE(w.project().modified());
    // Ctrl+S writes the deletion to the message file, and the project is no longer marked changed.
    key(Qt::CTRL | Qt::Key_S);
    EXPECT_FALSE(w.project().modified());
    EXPECT_FALSE(readText(dir.filePath(QStringLiteral("demo.mdf"))).contains(spd));

    // Ctrl+Q closes the window.
    key(Qt::CTRL | Qt::Key_Q);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(DesktopTest, LayoutAndRecentProjectsAreRememberedBetweenRuns)
{
    {
        MainWindow &w = openWindow();
        w.resize(1000, 700);
        // The window size and splitter sizes set here are what the next window must come back
        // with.
        w.innerSplitter()->setSizes({220, 780});
        w.action(Command::ShowWarnings)->trigger(); // hidden at 100
        // The first window is closed and destroyed before the second one is made.
        ASSERT_TRUE(w.close());
        window.reset();
    }
    MainWindow &w = openWindow(false);
    // The new window opens without a project, at the size that was stored.
    EXPECT_EQ(w.size(), QSize(1000, 700));
    EXPECT_EQ(w.innerSplitter()->sizes().at(0), 220);
    EXPECT_FALSE(w.warningsShown());
    w.action(Command::ShowWarnings)->trigger();
    // The pane comes back at the height it was hidden at, kWarningPaneHeight.
    EXPECT_EQ(w.outerSplitter()->sizes().at(1), MainWindow::kWarningPaneHeight);

    QAction *recent = w.action(Command::RecentProject1);
    // Only the demo, opened by the first window, is in the recent list, so the second entry is
    // hidden.
    EXPECT_TRUE(recent->isVisible());
    EXPECT_TRUE(recent->isEnabled());
    EXPECT_FALSE(w.action(Command::RecentProject2)->isVisible());
    recent->trigger();
    EXPECT_EQ(w.project().projectPath(), projectPath);
}

// A folder named with an "&": the menu shows the path as it is, and the
// entry's number is its key.
TEST_F(DesktopTest, RecentProjectsShowTheirPathsAndAnswerTheirNumbers)
{
    // A project folder whose name contains an ampersand.
    const QString rd = copyDemoProject(dir.filePath("R&D"));
    MainWindow &w = openWindow(false);
    w.openAtStart(rd);
    // Opening rd and then the demo puts the demo first in the list and rd second.
    w.openAtStart(projectPath);
    QAction *second = w.action(Command::RecentProject2);
    ASSERT_TRUE(second->isVisible());
    QString shown = RecentProjects::shortened(rd);
    ASSERT_TRUE(shown.contains("R&D")) << shown.toStdString();
    // In a menu text a single ampersand marks the next character as the item's key, and "&&" shows
    // one ampersand. The entry therefore reads "&2 " plus the path with each "&" doubled: 2 is its
    // key and the path shows as it is.
    EXPECT_EQ(second->text(), "&2 " + shown.replace("&", "&&"));
    EXPECT_EQ(w.action(Command::RecentProject1)->text().left(3), "&1 ");

    QMenu *file = w.menuBar()->actions().first()->menu();
    QMenu *recent = nullptr;
    // The recent projects form a submenu of File, found as the one that holds the second entry.
    for (QAction *item : file->actions())
        if (item->menu() && item->menu()->actions().contains(second))
            recent = item->menu();
    ASSERT_NE(recent, nullptr);
    recent->popup(w.geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(recent));
    // The key 2 opens the second entry's project.
    QTest::keyClick(recent, Qt::Key_2);
    EXPECT_EQ(w.project().projectPath(), rd);
}

// --- one running copy ---------------------------------------------------------------

// --- help ----------------------------------------------------------------------

TEST_F(DesktopTest, F1OpensThePageOfThePaneOrDialogInFocus)
{
    MainWindow &w = openWindow();
    HelpWindow *help = w.helpWindow();
    ASSERT_NE(help, nullptr);
    // Clicking the first message fills the form, so its parameter list can take the focus.
    click(messageIndex(nodeTexts().front())); // the form shows a message
    struct Case {
        const char *where;
        QWidget *focusOn;
        const char *page;
    };
    const Case cases[] = {
        {"the editor form's parameter list", w.editorForm()->parameterTree(), "message-editor.html"},
        {"the project tree", tree(), "project-tree.html"},
        {"the warning pane", w.warningPane(), "warning-window.html"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_NE(c.focusOn, nullptr);
        // Back to the main window, once the help window's activation is done.
        QApplication::processEvents();
        help->close();
        // The help window from the previous case is closed and the main window made active again,
        // so that F1 is handled by the main window.
        QApplication::setActiveWindow(&w);
        focus(c.focusOn);
        key(Qt::Key_F1);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->currentPage(), QLatin1String(c.page));
        // The same help window is reused for every page.
        EXPECT_EQ(w.findChildren<HelpWindow *>().size(), 1) << "one help window, reused";
    }
    // Help Topics of the Help menu: the index.
    w.action(Command::HelpTopics)->trigger();
    EXPECT_EQ(help->currentPage(), QStringLiteral("index.html"));
}

TEST_F(DesktopTest, PortSettingsHelpOpensHelpTopicsAboveTheModalDialog)
{
    MainWindow &w = openWindow(false);
    PortSettingsDialog dialog(&w);
    // One port and one baud rate are enough for the dialog to be shown on its own.
    dialog.setChoices({QStringLiteral("/dev/ttyS0")}, {}, {QStringLiteral("115200")}, QStringLiteral("115200"));
    // open() shows the dialog window-modal and returns at once, so the test goes on with the
    // dialog on screen.
    dialog.open();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    // A different page is shown first, so that the switch to index.html can be seen.
    w.helpWindow()->showPage(QStringLiteral("edit-menu.html"));

    QPushButton *helpButton = dialog.buttons()->button(QDialogButtonBox::Help);
    ASSERT_NE(helpButton, nullptr);
    QTest::mouseClick(helpButton, Qt::LeftButton);
    EXPECT_TRUE(w.helpWindow()->isVisible());
    EXPECT_EQ(w.helpWindow()->currentPage(), QStringLiteral("index.html"));
    // Not blocked by the dialog: it is the modal window now, until closed.
    EXPECT_EQ(QApplication::activeModalWidget(), w.helpWindow());

    // F1 in the dialog asks the same.
    w.helpWindow()->close();
    w.helpWindow()->showPage(QStringLiteral("edit-menu.html"));
    // The dialog is made active so the F1 key goes to its port list.
    QApplication::setActiveWindow(&dialog);
    focus(dialog.portList());
    key(Qt::Key_F1);
    EXPECT_EQ(w.helpWindow()->currentPage(), QStringLiteral("index.html"));
    w.helpWindow()->close();
    // Rejecting the dialog ends its modality.
    dialog.reject();

    // Asked from the main window again, the help window is an ordinary one.
    w.action(Command::HelpTopics)->trigger();
    // Opened from the main window, the help window is not modal.
    EXPECT_EQ(w.helpWindow()->windowModality(), Qt::NonModal);
}

TEST_F(DesktopTest, ContextHelpTakesTheNextClickAsTheQuestion)
{
    MainWindow &w = openWindow();
    // The tool bar's button for Upload, which the next click names.
    QWidget *upload = w.toolBar()->widgetForAction(w.action(Command::Upload));
    ASSERT_NE(upload, nullptr);
    // Context help takes the next click as the question and then leaves the mode.
    w.action(Command::ContextHelp)->trigger();
    EXPECT_TRUE(w.inContextHelp());
    // The click names the command; the upload does not start (the scripted
    // prompter would fail on its first question).
    QTest::mouseClick(upload, Qt::LeftButton);
    EXPECT_FALSE(w.inContextHelp());
    EXPECT_EQ(w.helpWindow()->currentPage(), QStringLiteral("file-menu.html#upload"));

    w.action(Command::ContextHelp)->trigger();
    // A click on the warning pane's viewport names the warning window's page.
    QTest::mouseClick(w.warningPane()->viewport(), Qt::LeftButton);
    EXPECT_EQ(w.helpWindow()->currentPage(), QStringLiteral("warning-window.html"));

    // A menu's title on the menu bar names the menu; the menu stays shut.
    QAction *editTitle = nullptr;
    // The Edit menu's title action on the menu bar is found by its text, mnemonic included.
    for (QAction *title : w.menuBar()->actions())
        if (title->text() == QStringLiteral("&Edit"))
            editTitle = title;
    ASSERT_NE(editTitle, nullptr);
    w.action(Command::ContextHelp)->trigger();
    // The click lands on the centre of the Edit title on the menu bar.
    QTest::mouseClick(w.menuBar(), Qt::LeftButton, {}, w.menuBar()->actionGeometry(editTitle).center());
    EXPECT_EQ(w.helpWindow()->currentPage(), QStringLiteral("edit-menu.html"));
    EXPECT_FALSE(editTitle->menu()->isVisible());

    w.action(Command::ContextHelp)->trigger();
    // Escape leaves context help without naming anything.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.inContextHelp());
}

TEST_F(DesktopTest, ClickingTheLogoAsksForTheWebPage)
{
    MainWindow &w = openWindow(false);
    QList<QUrl> opened;
    // The opener replaces the system's, so no browser starts. It records each address and reports
    // success.
    w.setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    QTest::mouseClick(w.logo(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), MainWindow::webAddress());
    // The address uses HTTPS.
    EXPECT_EQ(opened.front().scheme(), QStringLiteral("https"));
    QTest::mouseClick(w.logo(), Qt::RightButton);
    EXPECT_EQ(opened.size(), 1) << "only the left button opens it";
}

// Every link of every page, every page a command or a window names, leads to a
// page that exists and to an anchor on it; every page can be reached from the
// Help Topics.
TEST(HelpPagesTest, EveryLinkAndEveryNamedPageResolves)
{
    // Built only to register the pages, so that the resource folder can be read.
    HelpWindow window; // registers the pages
    // Captures the target of every href attribute, without the quotes.
    const QRegularExpression href(QStringLiteral(R"re(href="([^"]*)")re"));
    // Captures every anchor that a page defines by name.
    const QRegularExpression name(QStringLiteral(R"re(<a name="([^"]+)")re"));
    QMap<QString, QSet<QString>> anchors;
    QMap<QString, QStringList> links;
    // Walks every file in the help resource folder. Pages are keyed below by file name alone.
    for (QDirIterator it(help::resourceDir()); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        const QString page = QFileInfo(path).fileName();
        for (const auto &m : name.globalMatch(text))
            anchors[page].insert(m.captured(1));
        for (const auto &m : href.globalMatch(text))
            links[page] << m.captured(1);
        // operator[] inserts an empty set under the key, so the page counts as existing even with
        // no anchors.
        anchors[page]; // a page without anchors exists too
    }
    // The index must be among the resource pages; the walk below starts from it.
    ASSERT_TRUE(anchors.contains(QStringLiteral("index.html")));
    // Every page written is compiled in (help.qrc lists them by name).
    for (const QString &page : QDir(QStringLiteral(RVF_EXAMPLES_DIR "/../resources/help")).entryList({"*.html"}))
        EXPECT_TRUE(anchors.contains(page)) << page.toStdString() << " is not in help.qrc";

    // Web links are accepted as they are. Any other link splits at '#' into page and anchor, and
    // an empty page means the page the link is on: "#upload" on file-menu.html checks that page's
    // anchors, while "index.html" needs only the page.
    const auto resolves = [&](const QString &link, const QString &from) {
        if (link.startsWith(QLatin1String("https://")))
            return true;
        const QString page = link.section(QLatin1Char('#'), 0, 0);
        const QString anchor = link.section(QLatin1Char('#'), 1);
        const QString target = page.isEmpty() ? from : page;
        return anchors.contains(target) && (anchor.isEmpty() || anchors[target].contains(anchor));
    };
    QStringList named;
    // Every command's help page is checked like a link.
    for (int i = 0; i < kCommandCount; ++i)
        named << helpPageOf(static_cast<Command>(i));
    // So are the pages the program names by constant.
    for (const char *page : {help::kTopics, help::kMainWindow, help::kProjectTree, help::kMessageEditor,
                             help::kWarningWindow, help::kNewTitleDialog, help::kAbout, help::kPrinting})
        named << QString::fromLatin1(page);
    // They are filed under a key no page file can have, so a failure shows where the link came
    // from. The walk from the index never starts from this key.
    links[QStringLiteral("(named by the program)")] = named;

    // QMap goes through its keys in sorted order, so the failures come page by page.
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        for (const QString &link : it.value())
            EXPECT_TRUE(resolves(link, it.key())) << it.key().toStdString() << " -> " << link.toStdString();

    // A breadth-first walk from index.html over the links of each page reached. Same-page links
    // and links to missing pages lead nowhere new.
    QSet<QString> reached{QStringLiteral("index.html")};
    QStringList queue{QStringLiteral("index.html")};
    while (!queue.isEmpty()) {
        const QString page = queue.takeFirst();
        for (const QString &link : links.value(page)) {
            const QString target = link.section(QLatin1Char('#'), 0, 0);
            if (!target.isEmpty() && anchors.contains(target) && !reached.contains(target)) {
                reached.insert(target);
                queue << target;
            }
        }
    }
    // Any resource page the walk did not reach is reported.
    for (const QString &page : anchors.keys())
        EXPECT_TRUE(reached.contains(page)) << page.toStdString() << " cannot be reached from Help Topics";
}

TEST(HelpPagesTest, TheBrowserFollowsLinksAndGoesBackAndForward)
{
    HelpWindow window;
    // The first page shown has no page before it, so Back is greyed.
    window.showPage(QStringLiteral("index.html"));
    EXPECT_FALSE(window.backAction()->isEnabled());
    window.showPage(QStringLiteral("file-menu.html#upload"));
    EXPECT_EQ(window.currentPage(), QStringLiteral("file-menu.html#upload"));
    // The anchored page has loaded its text.
    EXPECT_TRUE(window.browser()->toPlainText().contains(QStringLiteral("Loading successfully complete.")));
    window.backAction()->trigger();
    EXPECT_EQ(window.currentPage(), QStringLiteral("index.html"));
    window.forwardAction()->trigger();
    EXPECT_EQ(window.currentPage(), QStringLiteral("file-menu.html#upload"));
    // Contents goes to the index, and the window title follows it.
    window.contentsAction()->trigger();
    EXPECT_EQ(window.currentPage(), QStringLiteral("index.html"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("RVF Utility Help - Help Topics"));
}

// A script asks the program what it is: the answer comes on standard output
// and the program ends, even where no display could be opened (the xcb
// platform without an X server would abort the start).
TEST(DesktopCommandLine, HelpAndVersionAnswerWithoutAWindow)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out;
    };
    const std::vector<Case> cases = {
        {{"--version"}, 0, "RVF Utility " RVF_VERSION "\n"},
        {{"-v"}, 0, "RVF Utility " RVF_VERSION "\n"},
        {{"--help"}, 0, "Usage: "},
        {{"-h", "some.prj"}, 0, "Usage: "},
        {{"--version", "--bogus"}, 2, ""},
    };
    for (const Case &c : cases) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The xcb platform with both display variables removed: any start that got as far as
        // opening a display would fail, so the answers must come before that point.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(env);
        // The desktop program's path is fixed at build time.
        program.start(QStringLiteral(RVF_DESKTOP_PATH), c.arguments);
        ASSERT_TRUE(program.waitForFinished(30000)) << c.arguments.join(' ').toStdString();
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString() << err.toStdString();
        // For the usage text only its start and a few named options are compared.
        if (c.out.startsWith("Usage: ")) {
            EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
            for (const char *named : {"--version", "--screenshots", "PROJECT"})
                EXPECT_TRUE(out.contains(named)) << named;
        } else {
            // The version answers are compared whole, newline included. The failing case must
            // print nothing to standard output.
            EXPECT_EQ(out, c.out);
        }
        // An unknown option ends with exit code 2 and exactly one line on standard error.
        if (c.exitCode == 2) {
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        }
    }
}

TEST(SingleInstanceTest, ASecondStartIsRefusedAndRaisesTheFirst)
{
    userSettings()->clear();
    // The test process claims the name first, as a running copy would.
    SingleInstance first(SingleInstance::userServerName());
    ASSERT_TRUE(first.claim());
    // Counts the requests to raise the first copy's window.
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env); // the same settings folder, so the same copy
    // The second copy is started without arguments.
    second.start(QStringLiteral(RVF_DESKTOP_PATH), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    // The first copy serves its socket meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
    // The refused copy exits with 1 and leaves the message on standard error.
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("Application is already running."));
    QTRY_COMPARE(raised.count(), 1);

    // Once the first copy's window has closed, a new start is a copy of its
    // own, while the first one is still ending.
    first.release();
    // After the release, a new claim on the same name succeeds.
    SingleInstance next(SingleInstance::userServerName());
    EXPECT_TRUE(next.claim());
}

} // namespace
