// The message editor form's widgets driven with mouse and keyboard, offscreen:
// what the user types and clicks reaches the editor's model, and what the
// model holds is what the widgets show.

#include "AvailableTreeModel.h"
#include "EditorForm.h"
#include "ParameterTreeModel.h"
#include "Project.h"
#include "support/DemoProject.h"
#include "support/EditorSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace rvf;
using namespace rvf::test;
using Control = MessageEditor::Control;
using TextField = MessageEditor::TextField;

namespace {

class FormTest : public ::testing::Test, public EditorSession {
protected:
    void SetUp() override
    {
        ASSERT_EQ(project.openProject(copyDemoProject(dir.path() + "/demo")), OpenResult::Opened);
        form.resize(900, 700);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TearDown() override { prompter.expectDone(); }

    template <typename W> W *find(const char *name) { return form.findChild<W *>(QString::fromLatin1(name)); }
    void editMessage(std::string_view title)
    {
        ASSERT_TRUE(project.selectNode(TreeNode{entry(title)}));
        project.editMessageCommand();
    }
    void click(const char *name) { QTest::mouseClick(find<QWidget>(name), Qt::LeftButton); }
    void clickRow(QTreeView *view, const QModelIndex &index)
    {
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    QTemporaryDir dir;
    EditorForm form{editor};
};

} // namespace

TEST_F(FormTest, ViewModeShowsButDoesNotLetChange)
{
    ASSERT_TRUE(project.selectNode(TreeNode{entry("GPUSR,US1")}));
    EXPECT_EQ(find<QLineEdit>("title")->text(), "US1");
    EXPECT_EQ(find<QComboBox>("headerText")->currentText(), "GPUSR");
    EXPECT_EQ(find<QComboBox>("headerKind")->currentText(), "Other header");
    EXPECT_TRUE(find<QLineEdit>("formatLine")->text().startsWith("$GPUSR,US1,"));
    EXPECT_TRUE(find<QLineEdit>("sampleLine")->text().startsWith("$GPUSR,US1,123519,4807.0380,N,"));
    EXPECT_TRUE(find<QLineEdit>("sampleLine")->isReadOnly());
    EXPECT_FALSE(find<QLineEdit>("title")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("saveMessage")->isEnabled());
    EXPECT_TRUE(form.parameterTree()->isEnabled());
    EXPECT_EQ(form.parameterModel().rowCount(), 9);
}

TEST_F(FormTest, TypingClickingAndSaving)
{
    editMessage("GPUSR,US1");
    MessageDef &message = entry("GPUSR,US1")->def;
    auto *title = find<QLineEdit>("title");
    title->selectAll();
    QTest::keyClicks(title, "us2");
    EXPECT_EQ(title->text(), "US2") << "capitals are forced";
    EXPECT_EQ(editor.text(TextField::Title), "US2");
    EXPECT_TRUE(find<QPushButton>("saveMessage")->isEnabled());
    EXPECT_EQ(find<QLineEdit>("formatLine")->text().left(11), "$GPUSR,US2,");
    EXPECT_EQ(find<QLineEdit>("sampleLine")->text().left(18), "$GPUSR,US2,123519,") << "typing the title shows at once";

    // The third element: Remove, then the options of what is selected next.
    clickRow(form.parameterTree(), form.parameterModel().index(2, 0));
    EXPECT_EQ(editor.parameters().selection(), (NodePath{2, -1}));
    click("remove");
    EXPECT_EQ(form.parameterModel().rowCount(), 8);
    EXPECT_EQ(form.parameterTree()->currentIndex(), form.parameterModel().index(2, 0));

    // Real element: digits typed, then another element: the digits are stored.
    clickRow(form.parameterTree(), form.parameterModel().index(4, 0)); // speed over ground, a real
    auto *before = find<QLineEdit>("digitsBefore");
    ASSERT_TRUE(before->isEnabled());
    before->selectAll();
    QTest::keyClicks(before, "4x2");
    EXPECT_EQ(before->text(), "42") << "the digit fields take digits only";
    clickRow(form.parameterTree(), form.parameterModel().index(0, 0));
    EXPECT_EQ(editor.parameters().node(NodePath{4, -1})->item->digitsBefore, 42);

    // The conversion list of the time element.
    auto *format = find<QComboBox>("format");
    ASSERT_TRUE(format->isEnabled());
    format->setFocus();
    QTest::keyClick(format, Qt::Key_Up);
    EXPECT_EQ(editor.parameters().node(NodePath{0, -1})->item->formatIndex, 1);

    click("saveMessage");
    EXPECT_EQ(message.title(), "GPUSR,US2");
    EXPECT_EQ(message.itemCount(), 8);
    EXPECT_FALSE(find<QPushButton>("saveMessage")->isEnabled());
}

TEST_F(FormTest, AddingFromTheFilteredAvailableTree)
{
    editMessage("TIM");
    auto *filter = find<QLineEdit>("availableFilter");
    QTest::keyClicks(filter, "svprn");
    AvailableTreeModel &available = form.availableModel();
    ASSERT_EQ(available.rowCount(), 1) << "only the folder that holds a match";
    const QModelIndex folder = available.index(0, 0);
    ASSERT_EQ(available.rowCount(folder), 1);
    const QModelIndex field = available.index(0, 0, folder);
    EXPECT_EQ(field.data().toString(), "Satellite number");

    // An indexed item at the top level is refused with the rule's text.
    clickRow(form.parameterTree(), form.parameterModel().index(0, 0));
    clickRow(form.availableTree(), field);
    EXPECT_TRUE(find<QLabel>("dataDescription")->text().startsWith("Pseudorandom noise number"));
    prompter.answer(QString::fromLatin1(refusals::indexedAtTopLevel));
    click("addToList");
    EXPECT_EQ(form.parameterModel().rowCount(), 8);

    // A counter first (double click), then the member into its group.
    filter->clear();
    QTest::keyClicks(filter, "NSAT");
    const QModelIndex counterFolder = available.index(0, 0);
    const QModelIndex counter = available.index(0, 0, counterFolder);
    ASSERT_EQ(counter.data(AvailableTreeModel::IdentifierRole).toString(), "NSAT");
    form.availableTree()->scrollTo(counter);
    const QPoint at = form.availableTree()->visualRect(counter).center();
    QTest::mouseClick(form.availableTree()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form.availableTree()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(form.parameterModel().rowCount(), 9);
    const QModelIndex header = form.parameterModel().index(1, 0);
    EXPECT_TRUE(form.parameterTree()->isExpanded(header));
    clickRow(form.parameterTree(), form.parameterModel().index(0, 0, header)); // the placeholder
    filter->clear();
    QTest::keyClicks(filter, "SVPRN");
    clickRow(form.availableTree(), available.index(0, 0, available.index(0, 0)));
    click("addToList");
    EXPECT_EQ(form.parameterModel().index(0, 0, header).data().toString(), "2. Satellite number");
    EXPECT_EQ(form.availableTree()->hasFocus() || QApplication::focusWidget() == form.availableTree(), true);
}

// An element's options come back whenever the parameter list is clicked or
// gets the focus, also when its selection stays where it was: a data item
// chosen in the available tree meanwhile had taken their place. The same
// holds the other way round for the data item chosen in the available tree.
TEST_F(FormTest, TheSelectedElementComesBackWhenTheListIsClickedOrFocused)
{
    editMessage("FIX");
    const QModelIndex altitude = form.parameterModel().index(7, 0);
    ASSERT_TRUE(altitude.data().toString().endsWith("Altitude above mean sea level"));
    const auto shown = [this] {
        return QStringList{find<QComboBox>("convertTo")->currentText(),
                           find<QComboBox>("convertTo")->isEnabled() ? "enabled" : "grey",
                           find<QLineEdit>("digitsBefore")->text(),
                           find<QLineEdit>("digitsAfter")->text(),
                           find<QLabel>("dataType")->text(),
                           find<QLabel>("dataDescription")->text()};
    };
    clickRow(form.parameterTree(), altitude);
    const QStringList altitudeShown = shown();
    EXPECT_EQ(altitudeShown.mid(0, 4), (QStringList{"Real number", "enabled", "5", "2"}));

    QModelIndex latitude;
    for (int row = 0; row < form.availableModel().rowCount() && !latitude.isValid(); ++row)
        if (form.availableModel().index(row, 0).data().toString() == "Latitude")
            latitude = form.availableModel().index(row, 0);
    ASSERT_TRUE(latitude.isValid());
    const auto chooseLatitude = [&] {
        clickRow(form.availableTree(), latitude);
        EXPECT_EQ(find<QLabel>("dataType")->text(), "Latitude");
        EXPECT_FALSE(find<QComboBox>("convertTo")->isEnabled());
    };

    chooseLatitude();
    clickRow(form.parameterTree(), altitude);
    EXPECT_EQ(shown(), altitudeShown) << "the list clicked after the available tree";
    clickRow(form.parameterTree(), altitude);
    EXPECT_EQ(shown(), altitudeShown) << "clicked again";

    chooseLatitude();
    form.parameterTree()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(shown(), altitudeShown) << "the list given the focus with the keyboard";
    EXPECT_FALSE(editor.modified()) << "showing is no change";
}

// The data item's description has a place of its own below "Add to
// Parameter List": a long one does not push the button and the tree up.
TEST_F(FormTest, TheAddButtonStaysWhereItIsWhateverTheDescription)
{
    editMessage("TIM");
    AvailableTreeModel &available = form.availableModel();
    const auto rowOf = [&](const QString &name) {
        for (int row = 0; row < available.rowCount(); ++row)
            if (available.index(row, 0).data().toString() == name)
                return available.index(row, 0);
        ADD_FAILURE() << name.toStdString();
        return QModelIndex();
    };
    auto *add = find<QPushButton>("addToList");
    auto *description = find<QLabel>("dataDescription");
    // The layout follows a changed text once events are served.
    clickRow(form.availableTree(), rowOf("Day of month"));
    QApplication::processEvents();
    const QRect shortOne = add->geometry();
    const int treeHeight = form.availableTree()->height();
    clickRow(form.availableTree(), rowOf("Fix quality"));
    QApplication::processEvents();
    ASSERT_GT(description->fontMetrics().boundingRect(QRect(0, 0, description->width(), 1000), Qt::TextWordWrap,
                                                      description->text()).height(),
              description->fontMetrics().lineSpacing() * 2)
        << "a description over several lines";
    EXPECT_EQ(add->geometry(), shortOne);
    EXPECT_EQ(form.availableTree()->height(), treeHeight);
    EXPECT_EQ(description->toolTip(), description->text()) << "the whole text, also where the place ends";
}

// The Multiplier field shows the element's number exactly, so leaving it
// stores the very same number: nothing changes that the user did not change.
TEST_F(FormTest, LeavingTheMultiplierFieldChangesNothing)
{
    MessageDef &message = entry("SPD")->def;
    ASSERT_EQ(message.item(2).name, "SOG");
    message.item(2).multiplier = 1.609344; // miles an hour: beyond six digits
    editMessage("SPD");
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *multiplier = find<QLineEdit>("multiplier");
    auto storedMultiplier = [&] { return editor.parameters().node(NodePath{2, -1})->item->multiplier; };

    clickRow(form.parameterTree(), form.parameterModel().index(2, 0));
    ASSERT_TRUE(multiplier->isEnabled());
    EXPECT_EQ(multiplier->text(), "1.609344");
    QTest::mouseClick(multiplier, Qt::LeftButton);
    ASSERT_TRUE(multiplier->hasFocus());
    clickRow(form.parameterTree(), form.parameterModel().index(1, 0));
    EXPECT_FALSE(multiplier->hasFocus());
    EXPECT_EQ(storedMultiplier(), 1.609344);
    EXPECT_FALSE(find<QPushButton>("saveMessage")->isEnabled()) << "the message was modified";

    // Typed: stored as typed, shown again as typed, saved as typed.
    clickRow(form.parameterTree(), form.parameterModel().index(2, 0));
    multiplier->selectAll();
    QTest::keyClicks(multiplier, "1.0000001");
    clickRow(form.parameterTree(), form.parameterModel().index(1, 0));
    EXPECT_EQ(storedMultiplier(), 1.0000001);
    clickRow(form.parameterTree(), form.parameterModel().index(2, 0));
    EXPECT_EQ(multiplier->text(), "1.0000001");
    click("saveMessage");
    EXPECT_EQ(message.item(2).multiplier, 1.0000001);
}
