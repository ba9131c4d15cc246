/*
 * Presents the editor's parameter tree to a tree view as a one-column item model. The model reads
 * the tree through the editor on every call and keeps no copy of it. An index carries only a row
 * and an internalId naming the header, and pathOf and indexOf convert between indices and
 * NodePath. The editor's parameterTreeReset signal resets the model, and stateChanged refreshes
 * every label in place.
 */
#include "ParameterTreeModel.h"

#include "MessageEditor.h"

namespace rvf {

namespace {
// internalId 0 marks a top-level node; a member's is its header's row + 1.
constexpr quintptr kTopLevel = 0;
} // namespace

ParameterTreeModel::ParameterTreeModel(MessageEditor &editor, QObject *parent)
    : QAbstractItemModel(parent), editor_(editor)
{
    // The model holds nothing but the editor reference, so an empty begin/end pair is enough to
    // make views ask for everything again.
    connect(&editor_, &MessageEditor::parameterTreeReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // Labels change without a change of structure (Optional, a message type).
    connect(&editor_, &MessageEditor::stateChanged, this, [this] {
        // Example: with three top rows, one span 0–2 is reported, then one span for each header's
        // members, because a dataChanged range must share one parent.
        const int rows = rowCount();
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, 0), {Qt::DisplayRole});
        for (int row = 0; row < rows; ++row) {
            const QModelIndex header = index(row, 0);
            const int members = rowCount(header);
            if (members > 0)
                emit dataChanged(index(0, 0, header), index(members - 1, 0, header), {Qt::DisplayRole});
        }
    });
}

const ParameterTree &ParameterTreeModel::tree() const { return editor_.parameters(); }

NodePath ParameterTreeModel::pathOf(const QModelIndex &index) const
{
    // An invalid index gives {-1, -1}, which names no node.
    if (!index.isValid())
        return {};
    if (index.internalId() == kTopLevel)
        return NodePath{index.row(), -1};
    return NodePath{static_cast<int>(index.internalId() - 1), index.row()};
}

QModelIndex ParameterTreeModel::indexOf(NodePath path) const
{
    if (!tree().node(path))
        return {};
    if (!path.isMember())
        return createIndex(path.top, 0, kTopLevel);
    // Example: {2, 0} becomes row 0 with internalId 3.
    return createIndex(path.child, 0, static_cast<quintptr>(path.top) + 1);
}

QModelIndex ParameterTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < static_cast<int>(tree().nodes().size()) ? createIndex(row, 0, kTopLevel) : QModelIndex();
    // A member given as parent yields nothing, so the model stays two levels deep.
    if (parent.internalId() != kTopLevel)
        return {};
    const ParamNode *header = tree().node(NodePath{parent.row(), -1});
    if (!header || row >= static_cast<int>(header->children.size()))
        return {};
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex ParameterTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kTopLevel)
        return {};
    // internalId - 1 is the header's top-level row.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kTopLevel);
}

int ParameterTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(tree().nodes().size());
    // Only column 0 of a top-level row has children.
    if (parent.column() != 0 || parent.internalId() != kTopLevel)
        return 0;
    const ParamNode *header = tree().node(NodePath{parent.row(), -1});
    return header ? static_cast<int>(header->children.size()) : 0;
}

int ParameterTreeModel::columnCount(const QModelIndex &) const { return 1; }

QVariant ParameterTreeModel::data(const QModelIndex &index, int role) const
{
    const ParamNode *node = index.isValid() ? tree().node(pathOf(index)) : nullptr;
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Each byte of the label becomes one character.
        return QString::fromLatin1(node->label.data(), static_cast<qsizetype>(node->label.size()));
    case ExpandedRole:
        return node->expanded;
    case PlaceholderRole:
        return node->isPlaceholder();
    default:
        return {};
    }
}

Qt::ItemFlags ParameterTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Members, placeholders included, never have children; every valid node is enabled and
    // selectable.
    if (index.internalId() != kTopLevel)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

} // namespace rvf
