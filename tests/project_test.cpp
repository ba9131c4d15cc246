// The project model driven the way a user drives the window: every question,
// chooser and dialog answered from a script.

#include "BlockReader.h"
#include "MessageWriter.h"
#include "PrivateProfile.h"
#include "Project.h"
#include "TestSupport.h"
#include "support/DemoProject.h"
#include "support/ProjectFixture.h"
#include "support/ScriptedLinks.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace rvf;

namespace {

const QString kSaveQuestion = QStringLiteral("Do you want to save the [%1]  project? ");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

class ProjectTest : public test::ProjectFixture {
protected:

    // A copy of the demo project in `subdir` of the temporary directory.
    QString copyDemo(const QString &subdir = "proj") { return test::copyDemoProject(dir.filePath(subdir)); }

    std::vector<std::string> nodeTexts() const
    {
        std::vector<std::string> texts;
        for (const MessageNode &node : project.nodes())
            texts.push_back(node.text);
        return texts;
    }

    std::vector<std::string> messageTitles(const Project &p) const
    {
        std::vector<std::string> titles;
        for (const auto &entry : p.messages())
            titles.push_back(entry->def.title());
        return titles;
    }

    MessageEntry *message(const std::string &title) const
    {
        MessageEntry *entry = project.findMessage(title);
        if (!entry)
            ADD_FAILURE() << "no message " << title;
        return entry;
    }

    void click(const std::string &title, KeyModifiers modifiers = {})
    {
        EXPECT_TRUE(project.selectNode(TreeNode{message(title)}, modifiers));
    }

    std::vector<std::string> selectedTitles() const
    {
        std::vector<std::string> titles;
        for (const auto &entry : project.messages())
            if (entry->selected)
                titles.push_back(entry->def.title());
        return titles;
    }

};

} // namespace

TEST_F(ProjectTest, OpenTheDemo)
{
    const QString prj = copyDemo();
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
    EXPECT_TRUE(log.empty()) << log.text();
    EXPECT_EQ(frame.windowTitle, "RVF Utility - [" + prj + "], Data File - [demo.rdf]");
    EXPECT_EQ(project.messages().size(), 13u);
    EXPECT_EQ(project.builtInTitles().front(), "GGA");
    EXPECT_EQ(nodeTexts().front(), "BPS"); // sorted without regard to case
    EXPECT_EQ(nodeTexts()[5], "GPUSR,US1");
    EXPECT_TRUE(project.hasRoot());
    EXPECT_TRUE(project.rootExpanded());
    EXPECT_FALSE(project.modified());
    EXPECT_EQ(project.recentProjects().paths(), QStringList{prj});
    for (int command : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_EDIT_MESSAGE, ID_EDIT_SELECT_ALL, ID_ATTACH_DATA_FILE,
                        ID_EDIT_PASTE, ID_ADD_NEW_MESSAGE, ID_UPLOAD})
        EXPECT_EQ(frame.state(command), true) << command;
    // Every parameter is linked to its data item.
    for (const auto &entry : project.messages())
        for (const MessageItem &item : entry->def.items())
            EXPECT_NE(item.dataField, nullptr) << item.name;
}

TEST_F(ProjectTest, UsersRoadThroughTheDemo)
{
    const QString prj = copyDemo();
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);

    project.addNewMessage();
    EXPECT_EQ(editor.current, &message("NEW")->def);
    EXPECT_EQ(selectedTitles(), std::vector<std::string>{"NEW"});

    // Copy FIX and paste it back: the title is taken, so a new one is asked
    // for; a built-in title and one with a digit are refused on the way.
    click("FIX");
    project.copyCommand();
    prompter.newTitle("FIX already exist, Please enter new title", {"gga", "FX2", "fxb"});
    project.pasteCommand();
    EXPECT_EQ(prompter.presetTitles, QStringList{"FIX"});
    EXPECT_TRUE(prompter.shown().contains(QString::fromUtf8("GGA is  an Kelvorn title, Please enter \u00e0 new message title")));
    EXPECT_TRUE(prompter.shown().contains("Kelvon title must be in the following format: XXX\nX- alphabetical letter."));
    ASSERT_EQ(project.messages().size(), 15u);
    EXPECT_EQ(project.messages().back()->def.title(), "FXB");

    // Delete two, then undo with the focus on the tree.
    const std::string before = project.clipboardText();
    click("TIM");
    click("SPD", {true, false});
    EXPECT_EQ(selectedTitles(), (std::vector<std::string>{"TIM", "SPD"})); // project order
    prompter.answer("Delete selected messages?", Button::Yes);
    project.deleteCommand();
    EXPECT_EQ(project.messages().size(), 13u);
    EXPECT_TRUE(project.modified());
    project.setTreeFocus(true);
    EXPECT_EQ(frame.state(ID_EDIT_UNDO), true);
    EXPECT_TRUE(project.undoCommand());
    EXPECT_EQ(frame.state(ID_EDIT_UNDO), false);
    EXPECT_EQ(project.messages().size(), 15u);
    EXPECT_EQ(selectedTitles(), (std::vector<std::string>{"TIM", "SPD"})); // project order
    ASSERT_TRUE(project.caret().has_value());
    EXPECT_EQ(project.caret()->message->def.title(), "SPD");
    EXPECT_EQ(editor.current, &message("SPD")->def);
    EXPECT_FALSE(project.undoCommand()); // the copy was used up

    // Save As into another directory: the data file is still found.
    const QString copy = dir.filePath("elsewhere/deep/copy.prj");
    QDir().mkpath(dir.filePath("elsewhere/deep"));
    prompter.choose("Save Project As", copy);
    project.saveProjectAs();
    EXPECT_FALSE(project.modified());
    EXPECT_EQ(project.messageFileName(), "copy.mdf");
    EXPECT_EQ(project.dataFileName(), "..\\..\\proj\\demo.rdf");
    EXPECT_EQ(fileBytes(copy), "[MDF File]\r\nFilename=copy.mdf\r\n[DATA File]\r\nFilename=..\\..\\proj\\demo.rdf\r\n");
    // The file keeps the stored form; the title shows the path as this system writes it.
    EXPECT_EQ(frame.windowTitle, "RVF Utility - [" + copy + "], Data File - [../../proj/demo.rdf]");
    EXPECT_EQ(fileBytes(prj.chopped(3) + "mdf"),
              QByteArray::fromStdString(test::readBytes(test::examplePath("demo/demo.mdf"))));

    test::ScriptedPrompter prompter2;
    test::ScriptedEditor editor2;
    test::CommandRecorder frame2;
    WarningLog log2;
    Project reopened(prompter2, editor2, clipboard, frame2, log2);
    ASSERT_EQ(reopened.openProject(copy), OpenResult::Opened);
    EXPECT_TRUE(log2.empty()) << log2.text();
    EXPECT_EQ(messageTitles(reopened), messageTitles(project));
    std::string a, b;
    for (std::size_t i = 0; i < project.messages().size(); ++i) {
        writeMessageDef(project.messages()[i]->def, a);
        writeMessageDef(reopened.messages()[i]->def, b);
        EXPECT_EQ(a, b) << i;
    }
    EXPECT_EQ(reopened.dictionary().size(), project.dictionary().size());
}

TEST_F(ProjectTest, ProjectFileWithoutDataSection)
{
    const QString prj = copyDemo();
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
    const auto titlesBefore = messageTitles(project);

    const QString broken = dir.filePath("broken/b.prj");
    writeBytes(broken, "[MDF File]\r\nFilename=b.mdf\r\n");
    const QString dataPath = dir.filePath("broken/");
    prompter.answer(QString("Can't find data file %1.\n Attach new file?").arg(dataPath), Button::Cancel);
    EXPECT_EQ(project.openProject(broken), OpenResult::NotOpened);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"File reading error : " + broken.toStdString(),
                                                     "File opening error : " + dataPath.toStdString()}));
    EXPECT_EQ(project.projectPath(), prj);
    EXPECT_EQ(project.dataFileName(), "demo.rdf");
    EXPECT_EQ(messageTitles(project), titlesBefore);

    // No: the project opens with an empty dictionary; every parameter is reported.
    writeBytes(dir.filePath("broken/b.mdf"), "Command:\r\nABC\r\nSetting parameters:\r\nLAT,LON\r\n");
    log.clearWarnings();
    prompter.answer(QString("Can't find data file %1.\n Attach new file?").arg(dataPath), Button::No)
        .answer("Some parameters have no data ID, see \"Warning window\" for detatils.");
    EXPECT_EQ(project.openProject(broken), OpenResult::Opened);
    EXPECT_TRUE(project.dictionary().empty());
    EXPECT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[2], "Parameter is absent in data file : LAT");

    // Yes: a data file is chosen and written into the project file at once.
    log.clearWarnings();
    const QString demoData = dir.filePath("proj/demo.rdf");
    prompter.answer(QString("Can't find data file %1.\n Attach new file?").arg(dataPath), Button::Yes)
        .choose("Attach receiver data file", demoData);
    EXPECT_EQ(project.openProject(broken), OpenResult::Opened);
    EXPECT_EQ(project.dataFileName(), "..\\proj\\demo.rdf");
    EXPECT_EQ(PrivateProfile::read(broken, "DATA File", "Filename"), QByteArray("..\\proj\\demo.rdf"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"File reading error : " + broken.toStdString(),
                                                     "File opening error : " + dataPath.toStdString()}));
}

// A project file made on Windows names its files with "\\": shown here,
// they read as paths of this system; the file itself keeps its form.
TEST_F(ProjectTest, StoredPathsAreShownWithThisSystemsSeparators)
{
    copyDemo("data");
    const QString prj = dir.filePath("proj/win.prj");
    const QByteArray stored = "[MDF File]\r\nFilename=sub\\win.mdf\r\n[DATA File]\r\nFilename=..\\data\\none.rdf\r\n";
    writeBytes(prj, stored);
    const QString shownData = dir.filePath("proj/../data/none.rdf");
    prompter.answer(QString("Can't find data file %1.\n Attach new file?").arg(shownData), Button::No)
        .answer("Unable to open file " + dir.filePath("proj/sub/win.mdf") + ".");
    EXPECT_EQ(project.openProject(prj), OpenResult::Opened);
    EXPECT_EQ(frame.windowTitle, "RVF Utility - [" + prj + "], Data File - [../data/none.rdf]");
    EXPECT_EQ(log.lines().front(), "File opening error : " + shownData.toStdString());
    EXPECT_EQ(project.dataFileName(), "..\\data\\none.rdf");
    EXPECT_EQ(fileBytes(prj), stored);
}

// The choosers start where the user works: the open project's folder, else
// the folder chosen in last (also in an earlier run).
TEST_F(ProjectTest, FileChoosersStartInTheProjectsFolderElseTheOneUsedLast)
{
    const QString prj = copyDemo();
    const QString folder = dir.filePath("proj");
    prompter.choose("Open Project", prj);
    project.openProjectCommand();
    ASSERT_EQ(project.projectPath(), prj);
    EXPECT_EQ(prompter.chooserFolders.last(), "") << "nothing known yet: where the platform likes";
    EXPECT_EQ(project.chooserFolder().lastUsed(), folder);

    prompter.choose("Open Project", std::nullopt).choose("Save Project As", std::nullopt);
    project.openProjectCommand();
    project.saveProjectAs();
    EXPECT_EQ(prompter.chooserFolders.mid(1), (QStringList{folder, folder}));

    // New: the data file is looked for beside the project being made.
    QDir().mkpath(dir.filePath("new"));
    prompter.choose("New Project", dir.filePath("new/n.prj")).choose("Attach receiver data file", std::nullopt);
    project.newProject();
    EXPECT_EQ(prompter.chooserFolders.mid(3), (QStringList{folder, dir.filePath("new")}));

    // The next run, with no project open, starts where this one chose last.
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    project.chooserFolder().save(settings);
    EXPECT_EQ(settings.value("File Choosers/Folder").toString(), dir.filePath("new"));
    test::ScriptedPrompter prompter2;
    test::ScriptedEditor editor2;
    test::MemoryClipboard clipboard2;
    test::CommandRecorder frame2;
    WarningLog log2;
    Project next(prompter2, editor2, clipboard2, frame2, log2);
    next.chooserFolder().load(settings);
    prompter2.choose("Open Project", std::nullopt);
    next.openProjectCommand();
    EXPECT_EQ(prompter2.chooserFolders, QStringList{dir.filePath("new")});
}

TEST_F(ProjectTest, OpenFailuresKeepTheOpenProject)
{
    const QString prj = copyDemo();
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
    const auto before = messageTitles(project);

    prompter.answer("Unable to open file " + dir.filePath("none.prj") + ".");
    EXPECT_EQ(project.openProject(dir.filePath("none.prj")), OpenResult::NotOpened);

    // A missing titles file stops the open although the data file exists.
    const QString other = copyDemo("other");
    QFile::remove(dir.filePath("other/demo.kel"));
    prompter.answer("Can't find Kelvon-titles file " + dir.filePath("other/demo.kel"));
    EXPECT_EQ(project.openProject(other), OpenResult::NotOpened);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"File opening error : " + dir.filePath("other/demo.kel").toStdString()});
    EXPECT_EQ(project.projectPath(), prj);
    EXPECT_EQ(messageTitles(project), before);

    // An unreadable message definition file: the project opens empty.
    const QString third = copyDemo("third");
    QFile::remove(dir.filePath("third/demo.mdf"));
    prompter.answer("Unable to open file " + dir.filePath("third/demo.mdf") + ".");
    EXPECT_EQ(project.openProject(third), OpenResult::Opened);
    EXPECT_TRUE(project.messages().empty());
    EXPECT_EQ(frame.state(ID_UPLOAD), true); // as the demo left it: only a non-empty open enables it
}

TEST_F(ProjectTest, ParametersWithoutDataAreReportedOnce)
{
    const QString prj = copyDemo();
    writeBytes(dir.filePath("proj/demo.mdf"), "Command:\r\nABC\r\nType:\r\ninput,ascii,kelvorn\r\nConstants:\r\n"
                                              "LAT=1,NOPE=2\r\nSetting parameters:\r\nMISSING,LON,lat\r\n");
    prompter.answer("Some parameters have no data ID, see \"Warning window\" for detatils.");
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Parameter is absent in data file : NOPE",
                                                     "Parameter is absent in data file : MISSING",
                                                     "Parameter is absent in data file : lat"}));
    const MessageDef &m = project.messages().front()->def;
    EXPECT_NE(m.item(0).dataField, nullptr); // a constant named like a data item is linked too
    EXPECT_EQ(m.item(1).dataField, nullptr);
}

TEST_F(ProjectTest, SaveQuestionAnswers)
{
    const QString prj = copyDemo();
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
    EXPECT_TRUE(project.saveModified()); // nothing changed: nothing asked

    project.editMessageCommand();
    EXPECT_TRUE(project.modified());
    prompter.answer(kSaveQuestion.arg(prj), Button::Cancel);
    EXPECT_FALSE(project.saveModified());
    prompter.answer(kSaveQuestion.arg(prj), Button::No);
    EXPECT_TRUE(project.saveModified());
    prompter.answer(kSaveQuestion.arg(prj), Button::Yes);
    EXPECT_TRUE(project.saveModified());
    EXPECT_FALSE(project.modified());

    // An editor that keeps its edits is asked first and stops the command
    // before the project's question.
    project.editMessageCommand();
    click("FIX");
    editor.saveAnswer = false;
    EXPECT_FALSE(project.saveModified());
    EXPECT_TRUE(project.modified());
}

TEST_F(ProjectTest, NewProject)
{
    const QString prj = copyDemo();
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);

    // Cancelling the data file abandons New: the open project stays whole.
    prompter.choose("New Project", dir.filePath("new/fresh.prj")).choose("Attach receiver data file", std::nullopt);
    project.newProject();
    EXPECT_EQ(project.projectPath(), prj);
    EXPECT_EQ(project.messageFileName(), "demo.mdf");
    EXPECT_EQ(project.messages().size(), 13u);

    QDir().mkpath(dir.filePath("new"));
    prompter.choose("New Project", dir.filePath("new/fresh.prj"))
        .choose("Attach receiver data file", dir.filePath("proj/demo.rdf"));
    project.newProject();
    EXPECT_EQ(project.projectPath(), dir.filePath("new/fresh.prj"));
    EXPECT_EQ(project.messageFileName(), "fresh.mdf");
    EXPECT_EQ(project.dataFileName(), "..\\proj\\demo.rdf");
    EXPECT_EQ(frame.windowTitle,
              "RVF Utility - [" + dir.filePath("new/fresh.prj") + "], Data File - [../proj/demo.rdf]");
    EXPECT_TRUE(project.messages().empty());
    EXPECT_TRUE(project.modified());
    EXPECT_EQ(project.dictionary().size(), 82u);
    EXPECT_FALSE(QFile::exists(dir.filePath("new/fresh.prj"))); // written by the first Save
    EXPECT_EQ(frame.state(ID_EDIT_MESSAGE), false);
    EXPECT_EQ(frame.state(ID_UPLOAD), false);
    EXPECT_EQ(frame.state(ID_EDIT_CUT), true);

    prompter.answer(kSaveQuestion.arg(dir.filePath("new/fresh.prj")), Button::Yes);
    EXPECT_TRUE(project.saveModified());
    EXPECT_EQ(fileBytes(dir.filePath("new/fresh.prj")),
              "[MDF File]\r\nFilename=fresh.mdf\r\n[DATA File]\r\nFilename=..\\proj\\demo.rdf\r\n");
    EXPECT_EQ(fileBytes(dir.filePath("new/fresh.mdf")), "");
}

TEST_F(ProjectTest, ProjectFileKeepsForeignContentOnSave)
{
    const QString prj = copyDemo();
    const QByteArray original = "; written by hand\r\n[Notes]\r\nWho=me\r\n\r\n[mdf file]\r\nfilename=demo.mdf\r\n"
                                "Extra=kept\r\n[DATA File]\r\n; the receiver catalogue\r\nFilename = demo.rdf\r\n";
    writeBytes(prj, original);
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
    ASSERT_TRUE(project.saveProject());
    QByteArray expected = original;
    expected.replace("filename=demo.mdf", "Filename=demo.mdf").replace("Filename = demo.rdf", "Filename=demo.rdf");
    EXPECT_EQ(fileBytes(prj), expected);
}

TEST_F(ProjectTest, FailedSaveKeepsTheOldFile)
{
    const QString prj = copyDemo();
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
    const QByteArray oldFile = fileBytes(dir.filePath("proj/demo.mdf"));
    project.addNewMessage();
    project.editMessageCommand();

    // A file system that takes no more than 100 bytes: the write fails part way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    prompter.answer("Unable to open file.");
    const bool saved = project.saveProject();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(project.modified());
    EXPECT_EQ(fileBytes(dir.filePath("proj/demo.mdf")), oldFile);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "File writing error MDF File: demo.mdf");

    // A message file that cannot be created at all.
    log.clearWarnings();
    QFile::remove(dir.filePath("proj/demo.mdf"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("proj/demo.mdf/blocker")));
    prompter.answer("Unable to open file.");
    EXPECT_FALSE(project.saveProject());
    EXPECT_TRUE(project.modified());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"File writing error : " + dir.filePath("proj/demo.mdf").toStdString()});
}

TEST_F(ProjectTest, LongMessagesAreWrittenWhole)
{
    const QString prj = copyDemo();
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
    project.addNewMessage();
    MessageDef &m = message("NEW")->def;
    m.setDescription(std::string(20000, 'd'));
    ASSERT_TRUE(project.saveProject());
    BlockReader reader(fileBytes(dir.filePath("proj/demo.mdf")).toStdString());
    std::size_t longest = 0;
    while (auto block = reader.readNextMessageBlock())
        longest = std::max(longest, block->size());
    EXPECT_GT(longest, 20000u);
}

TEST_F(ProjectTest, SelectionRules)
{
    ASSERT_EQ(project.openProject(copyDemo()), OpenResult::Opened);
    // Nodes: BPS BSV CFG CHS FIX GPUSR,US1 PAUX,R07 QLT SIT SPD STA SVS TIM
    click("QLT", {false, true}); // Shift with nothing selected: just the one
    EXPECT_EQ(selectedTitles(), std::vector<std::string>{"QLT"});
    click("CFG", {false, true}); // Shift above the topmost selected: from there down to it
    EXPECT_EQ(selectedTitles(), (std::vector<std::string>{"FIX", "QLT", "CHS", "CFG", "GPUSR,US1", "PAUX,R07"}));
    click("SVS", {false, true});
    EXPECT_EQ(selectedTitles().size(), 10u); // CFG .. SVS

    click("FIX");
    click("BSV", {true, false});
    click("SIT", {true, false});
    EXPECT_EQ(selectedTitles(), (std::vector<std::string>{"FIX", "BSV", "SIT"}));
    project.copyCommand(); // in project order, not click order
    std::string expected, one;
    for (const char *title : {"FIX", "BSV", "SIT"}) {
        writeMessageDef(message(title)->def, one);
        expected += one;
    }
    EXPECT_EQ(clipboard.content, expected);

    // Ctrl+click on a selected message: deselected, still shown, no caret.
    click("SIT", {true, false});
    EXPECT_EQ(selectedTitles(), (std::vector<std::string>{"FIX", "BSV"}));
    EXPECT_EQ(editor.current, &message("SIT")->def);
    EXPECT_FALSE(project.caret().has_value());
    EXPECT_EQ(frame.state(ID_EDIT_COPY), true);
    // Cut without a caret cannot be undone.
    project.cutCommand();
    EXPECT_TRUE(project.snapshotEmpty());
    EXPECT_EQ(project.messages().size(), 11u);

    // The root clears the multiple selection; Delete on it does nothing.
    click("TIM");
    EXPECT_TRUE(project.selectNode(TreeNode{nullptr}));
    EXPECT_TRUE(selectedTitles().empty());
    EXPECT_EQ(frame.state(ID_EDIT_DELETE), false);
    project.selectAllCommand();
    project.deleteCommand(); // nothing asked
    EXPECT_EQ(project.messages().size(), 11u);

    // An editor that keeps its edits holds the caret where it is.
    click("TIM");
    editor.saveAnswer = false;
    EXPECT_FALSE(project.selectNode(TreeNode{message("QLT")}));
    EXPECT_EQ(project.caret()->message, message("TIM"));
}

TEST_F(ProjectTest, DeleteMovesTheCaretAndShowsItsMessage)
{
    ASSERT_EQ(project.openProject(copyDemo()), OpenResult::Opened);
    click("STA");
    prompter.answer("Delete selected messages?", Button::No);
    project.deleteCommand();
    EXPECT_EQ(project.messages().size(), 13u);
    prompter.answer("Delete selected messages?", Button::Yes);
    project.deleteCommand();
    EXPECT_EQ(project.caret()->message, message("SVS"));
    EXPECT_EQ(selectedTitles(), std::vector<std::string>{"SVS"});
    EXPECT_EQ(editor.current, &message("SVS")->def);
}

TEST_F(ProjectTest, Paste)
{
    ASSERT_EQ(project.openProject(copyDemo()), OpenResult::Opened);
    const std::string good = "Command:\r\nRIVAZ,ABC\r\nType:\r\noutput,ascii,kelvorn\r\nSetting parameters:\r\nLAT\r\n\f\r\n";
    const std::string missing =
        "Command:\r\nBAD\r\nSetting parameters:\r\nLAT,LON,NOPE\r\n\f\r\n";
    const std::string titleTaken = "Command:\r\nHDR,FIX\r\n\f\r\n";
    const std::string noTitle = "Type:\r\ninput,ascii,kelvorn\r\n\f\r\n";

    clipboard.content = good + missing + noTitle + titleTaken + "Command:\r\nLST\r\n";
    prompter.answer("Parameter 'NOPE' not found in available data.\nMessage BAD hasn't been pasted.")
        .newTitle("FIX already exist, Please enter new title", {"xyz"});
    project.pasteCommand();
    EXPECT_EQ(messageTitles(project).back(), "HDR,XYZ");
    EXPECT_EQ(project.messages().size(), 15u); // RIVAZ,ABC and HDR,XYZ; the last block had no form feed
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Parameter is absent in data file : NOPE",
                                                     "Bad command format : " + noTitle.substr(0, noTitle.size() - 3)}));
    EXPECT_EQ(frame.state(ID_UPLOAD), true);

    // The same text again: ABC is now taken; cancelling drops that message.
    clipboard.content = good;
    prompter.newTitle("ABC already exist, Please enter new title", {});
    project.pasteCommand();
    EXPECT_EQ(project.messages().size(), 15u);

    // Nothing with a form feed pastes nothing; an empty clipboard still takes a snapshot.
    clipboard.content = "Command:\r\nQQQ\r\n";
    project.pasteCommand();
    EXPECT_EQ(project.messages().size(), 15u);
    click("FIX");
    clipboard.content.reset();
    project.pasteCommand();
    EXPECT_FALSE(project.snapshotEmpty());
}

TEST_F(ProjectTest, UndoAfterDeleteAndPaste)
{
    ASSERT_EQ(project.openProject(copyDemo()), OpenResult::Opened);
    click("FIX");
    project.copyCommand();
    prompter.answer("Delete selected messages?", Button::Yes);
    project.deleteCommand();
    const auto afterDelete = messageTitles(project);
    // FIX is gone, so the paste asks nothing and FIX comes back as it was.
    project.pasteCommand();
    EXPECT_EQ(messageTitles(project).back(), "FIX");
    EXPECT_TRUE(project.restoreSnapshot());
    EXPECT_EQ(messageTitles(project), afterDelete);
}

TEST_F(ProjectTest, TitleTests)
{
    ASSERT_EQ(project.openProject(copyDemo()), OpenResult::Opened);
    EXPECT_FALSE(project.isTitleUnique("fix", nullptr));
    EXPECT_FALSE(project.isTitleUnique("us1", nullptr)); // GPUSR,US1
    EXPECT_TRUE(project.isTitleUnique("fix", &message("FIX")->def));
    EXPECT_TRUE(project.isTitleUnique("GPUSR", nullptr));
    EXPECT_TRUE(project.isBuiltInTitle("gga"));
    EXPECT_FALSE(project.isBuiltInTitle("GG"));
}

TEST_F(ProjectTest, AttachDataFile)
{
    project.attachDataFile(); // no project yet: nothing happens

    const QString prj = copyDemo();
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
    copyDemo("other");
    prompter.choose("Attach receiver data file", dir.filePath("other/demo.rdf"));
    project.attachDataFile();
    EXPECT_TRUE(project.modified());
    EXPECT_EQ(project.dataFileName(), "..\\other\\demo.rdf");
    EXPECT_EQ(frame.windowTitle, "RVF Utility - [" + prj + "], Data File - [../other/demo.rdf]");
    EXPECT_EQ(project.messages().size(), 13u);

    // A data file that lacks LAT: the messages using it are offered for deletion.
    QByteArray reduced = fileBytes(dir.filePath("other/demo.rdf"));
    reduced.replace("Identifier:\r\nLAT\r\n", "Identifier:\r\nLAT_GONE\r\n");
    writeBytes(dir.filePath("other/small.rdf"), reduced);
    QFile::copy(dir.filePath("other/demo.kel"), dir.filePath("other/small.kel"));
    std::vector<MessageEntry *> lacking;
    DataDictionary reducedDictionary;
    // Cancel leaves everything as it was.
    prompter.answer(kSaveQuestion.arg(prj), Button::No)
        .choose("Attach receiver data file", dir.filePath("other/nothing.rdf"))
        .answer("Can't open file " + dir.filePath("other/nothing.rdf"))
        .choose("Attach receiver data file", dir.filePath("other/small.rdf"))
        .answer("These messages have datas which not exist in the selected data file:\n FIX\n GPUSR,US1\n\n They "
                "should be deleted. Press 'OK' button to delete these messages or 'Cancel' to don't data changing.",
                Button::Cancel);
    project.attachDataFile();
    EXPECT_EQ(project.messages().size(), 13u);
    EXPECT_EQ(project.dataFileName(), "..\\other\\demo.rdf");

    prompter.answer(kSaveQuestion.arg(prj), Button::No)
        .choose("Attach receiver data file", dir.filePath("other/small.rdf"))
        .answer("These messages have datas which not exist in the selected data file:\n FIX\n GPUSR,US1\n\n They "
                "should be deleted. Press 'OK' button to delete these messages or 'Cancel' to don't data changing.",
                Button::Ok);
    project.attachDataFile();
    EXPECT_EQ(project.messages().size(), 11u);
    EXPECT_EQ(project.dataFileName(), "..\\other\\small.rdf");
    EXPECT_TRUE(project.snapshotEmpty());
    EXPECT_FALSE(project.dictionary().contains("LAT"));
}

TEST_F(ProjectTest, OpenCommandAndRecentProjects)
{
    const QString first = copyDemo("first");
    const QString second = copyDemo("second");
    prompter.choose("Open Project", std::nullopt);
    project.openProjectCommand(); // Cancel changes nothing
    EXPECT_FALSE(project.hasRoot());

    prompter.choose("Open Project", first);
    project.openProjectCommand();
    EXPECT_EQ(project.projectPath(), first);
    prompter.choose("Open Project", second);
    project.openProjectCommand();
    EXPECT_EQ(project.recentProjects().paths(), (QStringList{second, first}));

    // A save that fails keeps the changed project open instead of dropping
    // its changes for the recent one.
    project.editMessageCommand();
    QFile::remove(dir.filePath("second/demo.mdf"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("second/demo.mdf/blocker")));
    prompter.answer(kSaveQuestion.arg(second), Button::Yes).answer("Unable to open file.");
    project.openRecentProject(1);
    EXPECT_EQ(project.projectPath(), second);
    EXPECT_TRUE(project.modified());

    prompter.answer(kSaveQuestion.arg(second), Button::No);
    project.openRecentProject(1);
    EXPECT_EQ(project.projectPath(), first);
    EXPECT_FALSE(project.modified());
    EXPECT_EQ(project.recentProjects().paths(), (QStringList{first, second}));
}

TEST_F(ProjectTest, FocusDecidesWhichUndoIsOffered)
{
    ASSERT_EQ(project.openProject(copyDemo()), OpenResult::Opened);
    project.setTreeFocus(true);
    EXPECT_EQ(frame.state(ID_EDIT_UNDO), false);
    EXPECT_EQ(frame.state(ID_FILE_PRINT), std::nullopt); // no caret: Print keeps its state
    click("FIX");
    project.addNewMessage();
    EXPECT_EQ(frame.state(ID_EDIT_UNDO), true);
    project.setTreeFocus(false);
    EXPECT_EQ(frame.state(ID_EDIT_UNDO), false); // the editor's history is empty
    EXPECT_EQ(frame.state(ID_FILE_PRINT), false);
    editor.historyEmpty = false;
    project.setTreeFocus(false);
    EXPECT_EQ(frame.state(ID_EDIT_UNDO), true);
    project.setTreeFocus(true);
    EXPECT_EQ(frame.state(ID_FILE_PRINT), true);
}

// Every change to the message list marks the project, so that the save
// question comes before it can be dropped; a command that changed nothing
// does not.
TEST_F(ProjectTest, ChangesToTheMessageListAskBeforeTheyAreDropped)
{
    const std::string pasted = "Command:\r\nXYZ\r\nSetting parameters:\r\nLAT\r\n\f\r\n";
    struct Road {
        const char *what;
        std::function<void()> act;
        bool changes;
    };
    const std::vector<Road> roads = {
        {"add", [&] { project.addNewMessage(); }, true},
        {"paste",
         [&] {
             clipboard.content = pasted;
             project.pasteCommand();
         },
         true},
        {"paste of nothing",
         [&] {
             clipboard.content = "no form feed here";
             project.pasteCommand();
         },
         false},
        {"delete, save, undo",
         [&] {
             click("FIX");
             prompter.answer("Delete selected messages?", Button::Yes);
             project.deleteCommand();
             ASSERT_TRUE(project.saveProject());
             ASSERT_TRUE(project.undoCommand());
             ASSERT_NE(message("FIX"), nullptr);
         },
         true},
        {"empty paste, undo",
         [&] {
             click("FIX");
             clipboard.content.reset();
             project.pasteCommand();
             ASSERT_TRUE(project.undoCommand());
         },
         false},
    };
    int n = 0;
    for (const Road &road : roads) {
        SCOPED_TRACE(road.what);
        const QString prj = copyDemo(QString("road%1").arg(n++));
        ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
        road.act();
        EXPECT_EQ(project.modified(), road.changes);
        if (road.changes) {
            prompter.answer(kSaveQuestion.arg(prj), Button::Cancel);
            EXPECT_FALSE(project.saveModified()); // the program stays open
        } else {
            EXPECT_TRUE(project.saveModified()); // nothing asked
        }
    }
}

// The editor may show a message while the caret is on the root; the form's
// edits to it are asked for by every command that saves, uploads, prints or
// switches the project.
TEST_F(ProjectTest, FormEditsWithTheCaretOnTheRootAreNotSkipped)
{
    const QString prj = copyDemo();
    const QString mdf = dir.filePath("proj/demo.mdf");
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
    auto describe = [](const char *text) { return [text](MessageDef &m) { m.setDescription(text); }; };

    click("FIX");
    project.editMessageCommand();
    editor.pendingEdits = describe("Edited with the caret on the root");
    ASSERT_TRUE(project.selectNode(TreeNode{nullptr}));
    ASSERT_EQ(editor.current, &message("FIX")->def);
    ASSERT_TRUE(project.saveProject());
    EXPECT_EQ(editor.questions, 1);
    EXPECT_TRUE(fileBytes(mdf).contains("Edited with the caret on the root"));
    EXPECT_FALSE(project.modified());

    // Edits stored when the program closes make the project modified, so the
    // save question follows and "Yes" writes them.
    editor.pendingEdits = describe("Stored at the exit");
    prompter.answer(kSaveQuestion.arg(prj), Button::Yes);
    EXPECT_TRUE(project.saveModified());
    EXPECT_TRUE(fileBytes(mdf).contains("Stored at the exit"));

    // Print takes the stored edits.
    project.selectAllCommand();
    editor.pendingEdits = describe("Printed");
    const auto printed = project.printCommand();
    ASSERT_TRUE(printed.has_value());
    EXPECT_NE(printed->find("Printed"), std::string::npos);
    EXPECT_TRUE(project.modified());

    // The form keeps its edits (Cancel): nothing is written, no chooser and no
    // question follow, nothing is printed, the open project stays.
    const QByteArray before = fileBytes(mdf);
    editor.pendingEdits = describe("Kept in the form");
    editor.saveAnswer = false;
    EXPECT_FALSE(project.saveProject());
    project.saveProjectAs();
    EXPECT_FALSE(project.printCommand().has_value());
    EXPECT_FALSE(project.saveModified());
    project.openProjectCommand();
    project.newProject();
    project.attachDataFile();
    EXPECT_EQ(fileBytes(mdf), before);
    EXPECT_EQ(project.projectPath(), prj);
    EXPECT_EQ(editor.editsLost, 0);
}

TEST_F(ProjectTest, ProjectUndoAsksForTheFormsEditsFirst)
{
    enum class Answer { Cancel, No, Yes };
    int n = 0;
    for (Answer answer : {Answer::Cancel, Answer::No, Answer::Yes}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(project.openProject(copyDemo(QString("undo%1").arg(n++))), OpenResult::Opened);
        click("FIX");
        project.addNewMessage();
        editor.pendingEdits = [](MessageDef &m) { m.setDescription("typed into the form"); };
        editor.saveAnswer = answer != Answer::Cancel;
        editor.keepEdits = answer == Answer::Yes;
        editor.questions = 0;
        project.setTreeFocus(true);
        const bool undone = project.undoCommand();

        EXPECT_EQ(editor.editsLost, 0);
        EXPECT_EQ(undone, answer == Answer::No);
        EXPECT_EQ(project.messages().size(), answer == Answer::No ? 13u : 14u);
        if (answer == Answer::Yes) {
            EXPECT_EQ(message("NEW")->def.description, "typed into the form");
        }
        // Cancel leaves the edits in the form and the copy for a later Undo.
        EXPECT_EQ(bool(editor.pendingEdits), answer == Answer::Cancel);
        EXPECT_EQ(project.snapshotEmpty(), answer == Answer::No);
        editor.pendingEdits = nullptr;
        editor.saveAnswer = true;
    }
}

// After another data file is attached, the messages name its data items at
// once: the labels, the print text and the editor's form.
TEST_F(ProjectTest, AttachedDataFileIsLinkedAtOnce)
{
    ASSERT_EQ(project.openProject(copyDemo()), OpenResult::Opened);
    copyDemo("other");
    QByteArray renamed = fileBytes(dir.filePath("other/demo.rdf"));
    ASSERT_TRUE(renamed.contains("Data:\r\nLatitude\r\n"));
    renamed.replace("Data:\r\nLatitude\r\n", "Data:\r\nLatitude from the new file\r\n");
    writeBytes(dir.filePath("other/demo.rdf"), renamed);

    click("FIX");
    const int shows = editor.shows;
    prompter.choose("Attach receiver data file", dir.filePath("other/demo.rdf"));
    project.attachDataFile();

    for (const auto &entry : project.messages())
        for (const MessageItem &item : entry->def.items())
            EXPECT_EQ(item.dataField, project.dictionary().find(item.name)) << entry->def.title() << " " << item.name;
    const auto printed = project.printCommand();
    ASSERT_TRUE(printed.has_value());
    EXPECT_NE(printed->find("Latitude from the new file, id=LAT "), std::string::npos) << *printed;
    EXPECT_EQ(editor.current, &message("FIX")->def);
    EXPECT_GT(editor.shows, shows); // shown again with the new names
}

// Names typed without an extension get ".prj"; one that then names an
// existing file asks before it is replaced.
TEST_F(ProjectTest, ProjectNamesTypedWithoutExtension)
{
    QDir().mkpath(dir.filePath("new.d"));
    prompter.choose("New Project", dir.filePath("new.d/fresh"))
        .choose("Attach receiver data file", copyDemo().chopped(3) + "rdf");
    project.newProject();
    EXPECT_EQ(project.projectPath(), dir.filePath("new.d/fresh.prj"));
    EXPECT_EQ(project.messageFileName(), "fresh.mdf");

    prompter.choose("Save Project As", dir.filePath("new.d/copy"));
    project.saveProjectAs();
    EXPECT_EQ(project.projectPath(), dir.filePath("new.d/copy.prj"));
    EXPECT_TRUE(QFile::exists(dir.filePath("new.d/copy.prj")));
    EXPECT_TRUE(QFile::exists(dir.filePath("new.d/copy.mdf")));

    // copy.prj exists now: the question about replacing it.
    prompter.choose("New Project", dir.filePath("new.d/copy"))
        .answer("copy.prj already exists.\nDo you want to replace it?", Button::No);
    project.newProject();
    EXPECT_EQ(project.projectPath(), dir.filePath("new.d/copy.prj"));
    prompter.choose("Save Project As", dir.filePath("new.d/copy"))
        .answer("copy.prj already exists.\nDo you want to replace it?", Button::Yes);
    project.saveProjectAs();
    EXPECT_FALSE(project.modified());
}

// Open, Save As and attach pointed at what is not a readable regular file:
// each is refused the way an unreadable file is, at once (a FIFO must not
// block), and what the path names is left as it was.
TEST_F(ProjectTest, OpenSaveAsAndAttachAgainstEveryKindOfPath)
{
    const QString prj = copyDemo();
    ASSERT_EQ(project.openProject(prj), OpenResult::Opened);
    const auto before = messageTitles(project);

    ASSERT_TRUE(QDir().mkpath(dir.filePath("kinds/folder.prj")));
    const QString fifo = dir.filePath("kinds/fifo.prj");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoLink = dir.filePath("kinds/fifo-link.prj");
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    const QString dangling = dir.filePath("kinds/dangling.prj");
    ASSERT_TRUE(QFile::link(dir.filePath("kinds/gone.prj"), dangling));
    const QString locked = dir.filePath("kinds/locked.prj");
    ASSERT_TRUE(QFile::copy(prj, locked));
    ASSERT_TRUE(QFile::setPermissions(locked, {}));
    const bool permissionsHold = !QFile(locked).open(QIODevice::ReadOnly);

    QStringList unreadable = {dir.filePath("kinds/folder.prj"), fifo, fifoLink, "/dev/zero", "/dev/null", dangling};
    if (permissionsHold)
        unreadable.append(locked);
    for (const QString &path : unreadable) {
        SCOPED_TRACE(path.toStdString());
        prompter.answer("Unable to open file " + path + ".");
        EXPECT_EQ(project.openProject(path), OpenResult::NotOpened);
        EXPECT_EQ(project.projectPath(), prj);
        EXPECT_EQ(messageTitles(project), before);

        // As a data file: "Can't open file", and the chooser comes back.
        prompter.choose("Attach receiver data file", path)
            .answer("Can't open file " + path)
            .choose("Attach receiver data file", std::nullopt);
        project.attachDataFile();
        EXPECT_EQ(project.dataFileName(), "demo.rdf");
        prompter.expectDone();
    }

    // Save As onto what is not a regular file: the project file entries are
    // reported as not written and the thing itself stays; the message file
    // goes beside it as usual. The project is not saved: it keeps its path
    // and its changes, so that the next exit still asks.
    project.addNewMessage();
    ASSERT_TRUE(project.modified());
    for (const QString &path : {dir.filePath("kinds/folder.prj"), fifoLink}) {
        SCOPED_TRACE(path.toStdString());
        log.clearWarnings();
        prompter.choose("Save Project As", path).answer("Unable to open file " + path + ".");
        project.saveProjectAs();
        const std::string error = "File writing error : " + path.toStdString();
        EXPECT_EQ(log.lines(), (std::vector<std::string>{error, error}));
        EXPECT_EQ(project.projectPath(), prj);
        EXPECT_EQ(project.messageFileName(), "demo.mdf");
        EXPECT_TRUE(project.modified());
        prompter.expectDone();
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("kinds/folder.prj")).isDir());
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_EQ(test::readBytes(dir.filePath("kinds/fifo-link.mdf").toStdString()), project.messageFileText());

    // A name with spaces is an ordinary name.
    const auto edited = messageTitles(project);
    log.clearWarnings();
    prompter.choose("Save Project As", dir.filePath("with space/my project.prj"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("with space")));
    project.saveProjectAs();
    EXPECT_TRUE(log.empty()) << log.text();
    EXPECT_FALSE(project.modified());
    ASSERT_EQ(project.openProject(dir.filePath("with space/my project.prj")), OpenResult::Opened);
    EXPECT_EQ(messageTitles(project), edited);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A project file whose "MDF File" entry is missing or empty names its own
// directory as the message file: the entry is reported, the file cannot be
// opened, and the project opens without messages. An entry whose bytes are
// not UTF-8 names a file the program cannot reach by name (Qt paths are
// text); it is handled the same way, as a message file that cannot be opened.
TEST_F(ProjectTest, ProjectWithoutMessageFileEntry)
{
    copyDemo();
    const QString prj = dir.filePath("proj/entry.prj");
    const std::string reported = "File reading error : " + prj.toStdString();
    struct Case {
        QByteArray content;
        QString notice;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"[DATA File]\r\nFilename=demo.rdf\r\n", "Unable to open file " + dir.filePath("proj/") + ".", {reported}},
        {"[MDF File]\r\nFilename=\r\n[DATA File]\r\nFilename=demo.rdf\r\n",
         "Unable to open file " + dir.filePath("proj/") + ".", {reported}},
        {"[MDF File]\r\nFilename=caf\xe9.mdf\r\n[DATA File]\r\nFilename=demo.rdf\r\n",
         "Unable to open file " + dir.filePath("proj/") + QFile::decodeName("caf\xe9.mdf") + ".", {}},
    };
    const QByteArray latin = QFile::encodeName(dir.filePath("proj")) + "/caf\xe9.mdf";
    ASSERT_TRUE(QFile::copy(dir.filePath("proj/demo.mdf"), dir.filePath("proj/latin.mdf")));
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("proj/latin.mdf")).constData(), latin.constData()), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        writeBytes(prj, c.content);
        log.clearWarnings();
        prompter.answer(c.notice);
        EXPECT_EQ(project.openProject(prj), OpenResult::Opened);
        EXPECT_TRUE(project.messages().empty());
        EXPECT_EQ(project.dictionary().size(), 82u);
        EXPECT_EQ(log.lines(), c.log);
    }
    ::unlink(latin.constData()); // QTemporaryDir cannot name it
}
