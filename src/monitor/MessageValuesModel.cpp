/*
 * Turns the last decoded values of one row of the messages model into a flat vector of nodes that
 * a Qt tree view reads through index and parent. build walks the message's layout entries
 * alongside its values. It adds a top-level row for each element and for each group without a
 * counter, with numbered repetition rows and their member rows below; a counted group hangs under
 * its counter instead. Each index carries its node's position in nodes_ as internal id, and top_
 * lists the top-level positions in row order. setRow rebuilds inside a model reset, while refresh
 * only signals changes when the structure held.
 */
#include "MessageValuesModel.h"

#include "FieldCodec.h"
#include "SampleValues.h"

namespace rvf {

namespace {

// Each byte becomes one Latin-1 character, so every byte value maps to a character and none is
// dropped or rejected.
QString latin1(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// An optional element is shown in square brackets, e.g. an element named hdg becomes [hdg].
QString labelOf(const SentenceElement &element)
{
    const QString name = latin1(element.name);
    return element.optional ? QLatin1Char('[') + name + QLatin1Char(']') : name;
}

// Numbers are formatted by appendNumber into text; a value of any kind other than Number or Text
// gives an empty QVariant, shown as a blank cell.
QVariant valueOf(const FieldValue &value)
{
    switch (value.kind) {
    case FieldValue::Kind::Number: {
        std::string text;
        appendNumber(text, value.number);
        return latin1(text);
    }
    case FieldValue::Kind::Text:
        return latin1(value.text);
    default:
        return {};
    }
}

} // namespace

MessageValuesModel::MessageValuesModel(const DecodedMessagesModel &messages, QObject *parent)
    : QAbstractItemModel(parent), messages_(messages)
{
}

// Returns no nodes when the messages model gives no activity for row_.
std::vector<MessageValuesModel::Node> MessageValuesModel::build() const
{
    std::vector<Node> nodes;
    const MessageActivity *a = messages_.activity(row_);
    if (!a)
        return nodes;
    // Appends node and links it under parent; its row is the parent's child count before the push,
    // e.g. the third child gets row 2. Top-level nodes (parent -1) keep the row that addTop set.
    auto add = [&nodes](Node node, int parent) {
        const int at = static_cast<int>(nodes.size());
        node.parent = parent;
        if (parent >= 0) {
            node.row = static_cast<int>(nodes[static_cast<std::size_t>(parent)].children.size());
            nodes[static_cast<std::size_t>(parent)].children.push_back(at);
        }
        nodes.push_back(std::move(node));
        return at;
    };
    int topRow = 0;
    // Top-level rows are numbered in the order they are added, which is also the order setRow
    // collects them into top_, so node.row matches the node's position in top_.
    auto addTop = [&](Node node) {
        node.row = topRow++;
        return add(std::move(node), -1);
    };
    // A sentence that no layout reads gets a single row holding its readable text.
    if (!a->layout) {
        addTop({tr("Sentence"), QString::fromLatin1(readableSentence(a->lastBytes)), {}, -1, 0, {}});
        return nodes;
    }
    const SentenceLayout &layout = *a->layout;
    const MessageValues &values = a->last.values;
    // Entries and values are walked by the same index; whichever list is shorter ends the walk, so
    // entries past the end of the values are left out.
    for (std::size_t i = 0; i < layout.entries.size() && i < values.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        if (!entry.isGroup()) {
            const int at = addTop({labelOf(entry.element), latin1(values[i].element.sent),
                                   valueOf(values[i].element.value), -1, 0, {}});
            // A counter holds its group's repetitions.
            if (entry.element.kind == ElementKind::Counter && entry.group >= 0 &&
                static_cast<std::size_t>(entry.group) < values.size()) {
                // entry.group indexes both the layout entries and the values; the bound check
                // above keeps a group index past the values from being used.
                const LayoutEntry &group = layout.entries[static_cast<std::size_t>(entry.group)];
                const auto &repeats = values[static_cast<std::size_t>(entry.group)].repeats;
                for (std::size_t r = 0; r < repeats.size(); ++r) {
                    // Repetition rows are labelled from 1, e.g. three repetitions give rows 1, 2
                    // and 3, each with as many member rows as both the group's members and that
                    // repetition's values allow.
                    const int rep = add({QString::number(r + 1), {}, {}, -1, 0, {}}, at);
                    for (std::size_t m = 0; m < group.members.size() && m < repeats[r].size(); ++m)
                        add({labelOf(group.members[m]), latin1(repeats[r][m].sent), valueOf(repeats[r][m].value), -1, 0, {}},
                            rep);
                }
            }
            continue;
        }
        if (entry.counter >= 0)
            continue; // shown below its counter
        // A group without a counter stands at the top level, labelled Group, with its repetitions
        // below it in the same form as under a counter.
        const int at = addTop({tr("Group"), {}, {}, -1, 0, {}});
        for (std::size_t r = 0; r < values[i].repeats.size(); ++r) {
            const int rep = add({QString::number(r + 1), {}, {}, -1, 0, {}}, at);
            for (std::size_t m = 0; m < entry.members.size() && m < values[i].repeats[r].size(); ++m)
                add({labelOf(entry.members[m]), latin1(values[i].repeats[r][m].sent),
                     valueOf(values[i].repeats[r][m].value), -1, 0, {}},
                    rep);
        }
    }
    return nodes;
}

// Compares structure and labels only, not texts or values: two builds match when every position
// holds a node with the same parent, child count and label.
bool MessageValuesModel::sameShape(const std::vector<Node> &a, const std::vector<Node> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].parent != b[i].parent || a[i].children.size() != b[i].children.size() || a[i].label != b[i].label)
            return false;
    return true;
}

// The reset brackets the swap of nodes_ and top_, so a view drops its indexes, whose internal ids
// point into the old nodes_, before they change meaning.
void MessageValuesModel::setRow(int row)
{
    beginResetModel();
    row_ = row;
    nodes_ = build();
    top_.clear();
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].parent < 0)
            top_.push_back(static_cast<int>(i));
    endResetModel();
}

// When the structure differs, indexes held by a view could point at other nodes, so the whole
// model is reset; otherwise nodes_ is replaced in place and only change signals go out.
void MessageValuesModel::refresh()
{
    std::vector<Node> fresh = build();
    if (!sameShape(fresh, nodes_)) {
        setRow(row_);
        return;
    }
    nodes_ = std::move(fresh);
    // Every node keeps its place: one change per level is enough for a view.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Node &n = nodes_[i];
        if (n.children.empty())
            continue;
        // The parent index is built from the node's own row and position, exactly as index() and
        // parent() build it, so the view matches it with the index it holds.
        const QModelIndex parent = createIndex(n.row, 0, static_cast<quintptr>(i));
        emit dataChanged(index(0, 0, parent), index(static_cast<int>(n.children.size()) - 1, ColumnCount - 1, parent));
    }
    // The top level has no parent node and is covered separately; an empty tree sends nothing.
    if (!top_.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(top_.size()) - 1, ColumnCount - 1));
}

// A valid parent's internal id is its position in nodes_; siblings come from that node's children
// or, for the root, from top_. A row past the end gives an invalid index.
QModelIndex MessageValuesModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    const std::vector<int> &siblings =
        parent.isValid() ? nodes_[static_cast<std::size_t>(parent.internalId())].children : top_;
    if (row >= static_cast<int>(siblings.size()))
        return {};
    return createIndex(row, column, static_cast<quintptr>(siblings[static_cast<std::size_t>(row)]));
}

// A top-level node has no parent node and gets the invalid root index; any other gets an index in
// column 0 at its parent's row.
QModelIndex MessageValuesModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int p = nodes_[static_cast<std::size_t>(child.internalId())].parent;
    if (p < 0)
        return {};
    return createIndex(nodes_[static_cast<std::size_t>(p)].row, 0, static_cast<quintptr>(p));
}

int MessageValuesModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(top_.size());
    // Only column 0 has children; cells in other columns report none.
    if (parent.column() != 0)
        return 0;
    return static_cast<int>(nodes_[static_cast<std::size_t>(parent.internalId())].children.size());
}

int MessageValuesModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

// Only the display role is answered; the column picks the label, the sent text or the read value.
QVariant MessageValuesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const Node &n = nodes_[static_cast<std::size_t>(index.internalId())];
    switch (index.column()) {
    case ElementColumn: return n.label;
    case TextColumn: return n.text;
    case ValueColumn: return n.value;
    default: return {};
    }
}

QVariant MessageValuesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ElementColumn: return tr("Element");
    case TextColumn: return tr("Sent");
    case ValueColumn: return tr("Value");
    default: return {};
    }
}

} // namespace rvf
