// The "Available Variables" tree: labels, folders and order in both modes, the
// type text of a selected field, and the item model with its filter.

#include "AvailableTree.h"
#include "AvailableTreeModel.h"
#include "TypeTables.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace rvf;

namespace {

struct CatalogueRow {
    std::string name;
    std::string identifier;
    std::optional<std::string> group = std::nullopt;
    std::optional<std::string> description = std::nullopt;
    bool counter = false;
};

DataDictionary dictionaryOf(const std::vector<CatalogueRow> &rows)
{
    DataDictionary dictionary;
    for (const CatalogueRow &row : rows) {
        DataField field(row.identifier);
        field.name = row.name;
        field.group = row.group;
        field.description = row.description;
        field.isCounter = row.counter ? 1 : 0;
        EXPECT_TRUE(dictionary.insert(std::move(field))) << row.identifier;
    }
    return dictionary;
}

// A level as text: labels joined by " | ", a folder's content in braces.
std::string shape(const std::vector<AvailableNode> &level)
{
    std::string out;
    for (const AvailableNode &node : level) {
        if (!out.empty())
            out += " | ";
        out += node.label;
        if (node.isFolder())
            out += " {" + shape(node.children) + "}";
    }
    return out;
}

// The same text read back through the model, as a view would see it.
std::string shape(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    std::string out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (!out.empty())
            out += " | ";
        out += index.data().toString().toLatin1().toStdString();
        if (model.rowCount(index) > 0)
            out += " {" + shape(model, index) + "}";
    }
    return out;
}

// Groups with a subfolder, a folder holding fields and a subfolder, fields
// at the top whose names sort before and after the folders' names.
const std::vector<CatalogueRow> kCatalogue = {
    {"Satellites in view", "NSAT", "Satellites", "Number of satellites tracked", true},
    {"Almanac week", "ALMW", "Satellites"},
    {"PRN", "PRN", "Satellites/GPS", "Pseudo-random noise code"},
    {"elevation", "ELEV", "Satellites/GPS", "Elevation above the horizon"},
    {"Slot", "SLOT", "Satellites/GLONASS", "Frequency slot"},
    {"Latitude", "LAT", "Position", "WGS-84 latitude"},
    {"Bits", "BITS", "a/b/c"},
    {"Zenith delay", "ZTD", std::string(), "Tropospheric zenith delay"},
    {"altitude", "ALT", std::nullopt, "Height above the ellipsoid"},
    {"___Reserved", "RSV"},
};

TEST(AvailableTree, ListModeLabelsEveryFieldAndSortsIgnoringCase)
{
    const DataDictionary dictionary = dictionaryOf(kCatalogue);
    AvailableTree tree;
    EXPECT_EQ(tree.mode(), AvailableMode::Tree);
    tree.build(dictionary, AvailableMode::List);
    EXPECT_EQ(tree.mode(), AvailableMode::List);
    // An empty group text is no group; a name starting with "___" is kept.
    EXPECT_EQ(shape(tree.nodes()),
              "___Reserved | Almanac week (Satellites group) | altitude | Bits (a/b/c group) | elevation (Satellites/GPS group) | "
              "Latitude (Position group) | PRN (Satellites/GPS group) | "
              "Satellites in view (Satellites group) | Slot (Satellites/GLONASS group) | Zenith delay");
    for (const AvailableNode &node : tree.nodes())
        EXPECT_EQ(node.field, dictionary.find(node.field->identifier));
}

TEST(AvailableTree, TreeModeFilesFieldsInFoldersAheadOfFieldsOnEveryLevel)
{
    const DataDictionary dictionary = dictionaryOf(kCatalogue);
    AvailableTree tree;
    tree.build(dictionary, AvailableMode::Tree);
    // "a/b/c": the first "/" splits, so the subfolder is "b/c". Folders come
    // first on both levels, though "Almanac week", "___Reserved" and
    // "altitude" sort ahead of them by name; "___Reserved" keeps its name.
    EXPECT_EQ(shape(tree.nodes()),
              "a {b/c {Bits}} | Position {Latitude} | "
              "Satellites {GLONASS {Slot} | GPS {elevation | PRN} | Almanac week | Satellites in view} | "
              "___Reserved | altitude | Zenith delay");
    const AvailableNode *prn = tree.findField("PRN");
    ASSERT_NE(prn, nullptr);
    EXPECT_EQ(prn->label, "PRN");
    EXPECT_EQ(prn->field, dictionary.find("PRN"));
    EXPECT_EQ(tree.findField("NONE"), nullptr);

    tree.clear();
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(tree.mode(), AvailableMode::Tree);
    EXPECT_EQ(tree.findField("PRN"), nullptr);
}

// Folders are looked up among folders only: a field named like a folder (with
// or without a "___" in front) never receives the folder's fields.
TEST(AvailableTree, FolderPathsWithAnEmptyPartNameNoFolder)
{
    const DataDictionary dictionary = dictionaryOf({
        {"One", "F1", "/Sub"},
        {"Two", "F2", "Top/"},
        {"Three", "F3", "/"},
        {"Four", "F4", "Sub"},
        {"___Top", "F5"},
        {"Sub", "F6"},
    });
    AvailableTree tree;
    tree.build(dictionary, AvailableMode::Tree);
    EXPECT_EQ(shape(tree.nodes()), "Sub {Four | One} | Top {Two} | ___Top | Sub | Three");
}

// Siblings of one level, from a dictionary that lists them by descending
// identifier: the order ignores case, then goes by the exact bytes, then by
// identifier, so it never depends on the order of the input.
TEST(AvailableTree, SortOrderIsTotalAndIgnoresCase)
{
    struct Case {
        std::vector<CatalogueRow> fields;
        std::string order; // identifiers
    };
    const Case cases[] = {
        {{{"beta", "B"}, {"Alpha", "A"}, {"Gamma", "G"}}, "A B G"},
        {{{"speed", "S1"}, {"Speed", "S2"}, {"SPEED", "S3"}}, "S3 S2 S1"},
        {{{"Lat", "Y"}, {"Lat", "X"}, {"lat", "W"}}, "X Y W"},
        // Latin-1 capitals fold to their small letters, after z.
        {{{"\xC9mission", "E1"}, {"\xE9mission", "E2"}, {"Zeta", "Z"}}, "Z E1 E2"},
        // Folding goes to small letters: "_" (0x5F) sorts before every letter.
        {{{"Z", "Z"}, {"a", "A"}, {"_x", "U"}, {"9a", "N"}}, "N U A Z"},
    };
    for (const Case &c : cases) {
        const DataDictionary dictionary = dictionaryOf(c.fields);
        AvailableTree tree;
        tree.build(dictionary, AvailableMode::List);
        std::string order;
        for (const AvailableNode &node : tree.nodes())
            order += (order.empty() ? "" : " ") + node.field->identifier;
        EXPECT_EQ(order, c.order) << shape(tree.nodes());
    }
}

TEST(AvailableTree, TypeTextIsTheTypeDescriptionOrGroupForACounter)
{
    struct Case {
        std::uint32_t type;
        bool counter;
        std::string text;
    };
    const Case cases[] = {
        {T_LAT, false, "Latitude"},
        {T_ONOFF, false, "On\\Off switch"},
        {T_NAT, true, "Group"},
        {T_LAT, true, "Group"},
        {19, false, ""},
    };
    for (const Case &c : cases) {
        DataField field("X");
        field.type = c.type;
        field.isCounter = c.counter ? 1 : 0;
        EXPECT_EQ(availableTypeText(field), c.text) << c.type << " " << c.counter;
    }
}

// Model problems come as Qt warnings from the tester; each test collects
// them and expects none.
std::vector<std::string> qtWarnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        qtWarnings.push_back(message.toStdString());
}

class AvailableModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtWarnings.clear();
        previous = qInstallMessageHandler(collectWarnings);
        tree.build(dictionary, AvailableMode::Tree);
        model.rebuild();
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        for (const std::string &warning : qtWarnings)
            ADD_FAILURE() << warning;
    }

    QtMessageHandler previous = nullptr;
    DataDictionary dictionary = dictionaryOf(kCatalogue);
    AvailableTree tree;
    AvailableTreeModel model{tree};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(AvailableModel, ShowsTheTreeWithLabelsTooltipsAndNodes)
{
    EXPECT_EQ(shape(model), shape(tree.nodes()));

    const AvailableNode *counter = tree.findField("NSAT");
    const QModelIndex index = model.indexOf(counter);
    ASSERT_TRUE(index.isValid());
    EXPECT_EQ(model.node(index), counter);
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), "Number of satellites tracked");
    EXPECT_EQ(index.data(AvailableTreeModel::IdentifierRole).toString(), "NSAT");
    EXPECT_EQ(index.parent().data().toString(), "Satellites");
    EXPECT_TRUE(model.flags(index) & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(index.parent().data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.node(QModelIndex()), nullptr);

    // Labels are the file's bytes shown as Latin-1.
    DataDictionary latin = dictionaryOf({{"Temp\xE9rature", "T", std::nullopt, "\xB0" "C"}});
    tree.build(latin, AvailableMode::List);
    model.rebuild();
    EXPECT_EQ(model.index(0, 0).data().toString(), QString::fromUtf8("Température"));
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(), QString::fromUtf8("°C"));

    tree.clear();
    model.rebuild();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(AvailableModel, FilterKeepsMatchingFieldsAndTheFoldersThatHoldThem)
{
    struct Case {
        QString filter;
        std::string shown;
    };
    const Case cases[] = {
        {"", shape(tree.nodes())},
        // By name, ignoring case; the folders of a match stay.
        {"ELEV", "Satellites {GPS {elevation}}"},
        // By identifier and by description.
        {"ztd", "Zenith delay"},
        {"noise", "Satellites {GPS {PRN}}"},
        // By group text: a folder's own name shows all it holds.
        {"gps", "Satellites {GPS {elevation | PRN}}"},
        {"satellites",
         "Satellites {GLONASS {Slot} | GPS {elevation | PRN} | Almanac week | Satellites in view}"},
        {"b/c", "a {b/c {Bits}}"},
        // Accents are letters of their own; a text no Latin-1 text holds finds nothing.
        {QString::fromUtf8("élev"), ""},
        {QString::fromUtf8("€"), ""},
        {"nothing like it", ""},
    };
    for (const Case &c : cases) {
        model.setFilter(c.filter);
        EXPECT_EQ(model.filter(), c.filter);
        EXPECT_EQ(shape(model), c.shown) << c.filter.toStdString();
    }
}

TEST_F(AvailableModel, FilterNeverChangesTheTree)
{
    const std::string before = shape(tree.nodes());
    const AvailableNode *slot = tree.findField("SLOT");
    const AvailableNode *prn = tree.findField("PRN");

    model.setFilter("slot");
    EXPECT_EQ(shape(tree.nodes()), before);
    EXPECT_EQ(tree.findField("SLOT"), slot);
    const QModelIndex shown = model.indexOf(slot);
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(model.node(shown), slot);
    EXPECT_FALSE(model.indexOf(prn).isValid());

    // A rebuilt tree is shown through the same filter.
    tree.build(dictionary, AvailableMode::List);
    model.rebuild();
    EXPECT_EQ(shape(model), "Slot (Satellites/GLONASS group)");
    model.setFilter("");
    EXPECT_EQ(shape(model), shape(tree.nodes()));

    // Latin-1 capitals find their small letters, even the one whose capital
    // lies outside Latin-1.
    DataDictionary latin = dictionaryOf({{"L\xFF", "Y"}, {"Ly", "Z"}, {"\xC9t\xE9", "E"}});
    tree.build(latin, AvailableMode::List);
    model.rebuild();
    model.setFilter(QString::fromUtf8("Ÿ"));
    EXPECT_EQ(shape(model), "L\xFF");
    model.setFilter(QString::fromUtf8("éTÉ"));
    EXPECT_EQ(shape(model), "\xC9t\xE9");
}

} // namespace
