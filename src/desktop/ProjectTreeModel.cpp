/*
 * Keeps an item model in step with the project's tree: one root row at the top level, with the
 * project's message nodes as its children. The model keeps its own copy of each node (Row) as it
 * was last reported, so refresh() can compare that copy with the project and emit only the
 * insertions, removals, reorder and data changes needed. refresh() inserts or removes the whole
 * root when the project gains or loses it, and otherwise hands off to syncRows(). syncRows()
 * removes rows, appends new ones, reorders them through reorderRows() and then updates texts,
 * marks and the caret, in that order. An index tells the root from a message by its internal id,
 * and a message's row is its position in rows_.
 */
#include "ProjectTreeModel.h"

#include <unordered_map>
#include <unordered_set>

// The icons live in this library's resources; a static library must register
// them itself, and only from outside any namespace.
static void initTreeIcons() { Q_INIT_RESOURCE(tree_icons); }

namespace rvf {

namespace {

// Takes the byte count explicitly and maps one byte to one character, so zero bytes inside the
// text are kept.
QString latin1(const std::string &bytes) { return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// The same picture in every mode: the view highlights selected rows itself, and
// a style's tinted "selected" pixmap would blur the two selections together.
QIcon fixedIcon(const QString &path)
{
    QIcon icon;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected, QIcon::Active})
        icon.addFile(path, QSize(), mode);
    return icon;
}

} // namespace

ProjectTreeModel::ProjectTreeModel(Project &project, QObject *parent) : QAbstractItemModel(parent), project_(project)
{
    // The resources must be registered before the ":/tree/..." files below are looked up, or those
    // paths would not resolve.
    initTreeIcons();
    rootIcon_ = fixedIcon(QStringLiteral(":/tree/root.svg"));
    rootSelectedIcon_ = fixedIcon(QStringLiteral(":/tree/root-selected.svg"));
    messageIcon_ = fixedIcon(QStringLiteral(":/tree/message.svg"));
    messageSelectedIcon_ = fixedIcon(QStringLiteral(":/tree/message-selected.svg"));
    // Fills the rows from the project as it stands. This runs inside the constructor, before any
    // view can be attached, so the insert signals reach no one.
    refresh();
}

// Without a root there is no valid index. The root always sits at row 0 and is marked by kRootId.
QModelIndex ProjectTreeModel::rootIndex() const { return hasRoot_ ? createIndex(0, 0, kRootId) : QModelIndex(); }

QModelIndex ProjectTreeModel::indexOf(TreeNode node) const
{
    // A node with a null message stands for the root.
    if (!node.message)
        return rootIndex();
    // A linear search over rows_. A message that is not in rows_ yet, because refresh() has not
    // run since it was added, gives an invalid index.
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].message == node.message)
            return createIndex(static_cast<int>(row), 0, kMessageId);
    return {};
}

std::optional<TreeNode> ProjectTreeModel::nodeAt(const QModelIndex &index) const
{
    // Indexes of another model, and invalid ones, give nullopt before rows_ is read.
    if (!index.isValid() || index.model() != this)
        return std::nullopt;
    if (isRoot(index))
        return TreeNode{nullptr};
    return TreeNode{rows_[static_cast<std::size_t>(index.row())].message};
}

QModelIndex ProjectTreeModel::caretIndex() const
{
    const std::optional<TreeNode> caret = project_.caret();
    // No caret gives an invalid index, and so does a caret on a message that is not in rows_.
    return caret ? indexOf(*caret) : QModelIndex();
}

// --- refresh -------------------------------------------------------------------

void ProjectTreeModel::refresh()
{
    // The root's arrival or departure is reported as a single top-level row. Its children go with
    // it, so no separate child signals are emitted.
    if (project_.hasRoot() != hasRoot_) {
        if (hasRoot_) {
            beginRemoveRows({}, 0, 0);
            hasRoot_ = false;
            // Clearing the caret flag and the rows keeps a later arrival from being compared with
            // stale rows.
            rootCaret_ = false;
            rows_.clear();
            endRemoveRows();
        } else {
            // The root arrives with its children.
            beginInsertRows({}, 0, 0);
            hasRoot_ = true;
            const std::optional<TreeNode> caret = project_.caret();
            rootCaret_ = caret && !caret->message;
            rows_.clear();
            rows_.reserve(project_.nodes().size());
            for (const MessageNode &node : project_.nodes())
                rows_.push_back({node.message, node.text, node.message->selected, caret && caret->message == node.message});
            endInsertRows();
        }
        // After a root change the rows already match the project, so there is nothing left to
        // compare.
        return;
    }
    if (hasRoot_)
        syncRows();
}

// The steps run in a fixed order. First rows whose message is gone are removed, then new messages
// are appended, then all rows are put in the project's order, and only then is the data compared.
// Removing first keeps the append positions right. The data pass indexes rows_ and the project's
// nodes by the same position, so it must run after the reorder.
void ProjectTreeModel::syncRows()
{
    const std::vector<MessageNode> &nodes = project_.nodes();
    std::unordered_set<MessageEntry *> present;
    present.reserve(nodes.size());
    for (const MessageNode &node : nodes)
        present.insert(node.message);

    // Rows whose message went, one contiguous run at a time, from the end.
    const QModelIndex root = rootIndex();
    // Scanning from the end means erasing a run never shifts the rows still to be visited.
    // Example: rows A B C D with B and C gone. D is present, so end becomes 3. C is absent, so
    // begin walks down to 1, stopping at A. Rows 1 to 2 are removed with one signal, end becomes
    // 1, and A is kept.
    for (std::size_t end = rows_.size(); end > 0;) {
        if (present.count(rows_[end - 1].message)) {
            --end;
            continue;
        }
        std::size_t begin = end - 1;
        while (begin > 0 && !present.count(rows_[begin - 1].message))
            --begin;
        beginRemoveRows(root, static_cast<int>(begin), static_cast<int>(end - 1));
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(begin), rows_.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
        end = begin;
    }

    // New messages are appended, then everything is put in the project's order.
    std::unordered_set<MessageEntry *> shown;
    shown.reserve(rows_.size());
    for (const Row &row : rows_)
        shown.insert(row.message);
    std::vector<Row> added;
    for (const MessageNode &node : nodes)
        if (!shown.count(node.message))
            added.push_back({node.message, node.text, node.message->selected, false});
    if (!added.empty()) {
        // All new rows are appended as one insertion run at the end. The reorder below then gives
        // them their place.
        const int first = static_cast<int>(rows_.size());
        beginInsertRows(root, first, first + static_cast<int>(added.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        endInsertRows();
    }

    std::vector<MessageEntry *> order;
    order.reserve(nodes.size());
    // The order is compared position by position. When every position already matches, no layout
    // signals are emitted.
    bool sameOrder = true;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        order.push_back(nodes[i].message);
        sameOrder = sameOrder && rows_[i].message == nodes[i].message;
    }
    if (!sameOrder)
        reorderRows(order);

    // Texts, selection marks and the caret.
    const std::optional<TreeNode> caret = project_.caret();
    const bool rootCaret = caret && !caret->message;
    // The root has no Row, so its caret flag is compared on its own.
    if (rootCaret != rootCaret_) {
        rootCaret_ = rootCaret;
        emit dataChanged(root, root);
    }
    // The changes are reported as one range from the first changed row to the last one, which may
    // include unchanged rows in between. For example, changes at rows 2 and 7 give one dataChanged
    // covering rows 2 to 7.
    int firstChanged = -1, lastChanged = -1;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Row &row = rows_[i];
        const bool isCaret = caret && caret->message == row.message;
        // The selection mark is read live through the message pointer, while the text comes from
        // the project's node at the same position.
        if (row.text == nodes[i].text && row.selected == row.message->selected && row.caret == isCaret)
            continue;
        row.text = nodes[i].text;
        row.selected = row.message->selected;
        row.caret = isCaret;
        if (firstChanged < 0)
            firstChanged = static_cast<int>(i);
        lastChanged = static_cast<int>(i);
    }
    if (firstChanged >= 0)
        emit dataChanged(index(firstChanged, 0, root), index(lastChanged, 0, root));
}

// Reports a layout change instead of removals and insertions, so views keep their selection,
// expansion and persistent indexes. Each persistent message index is moved to its message's new
// row before rows_ is rearranged, because the old row is still looked up in rows_ as it stands.
void ProjectTreeModel::reorderRows(const std::vector<MessageEntry *> &order)
{
    const QModelIndex root = rootIndex();
    emit layoutAboutToBeChanged({QPersistentModelIndex(root)}, QAbstractItemModel::VerticalSortHint);
    std::unordered_map<MessageEntry *, int> newRow;
    newRow.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        newRow.emplace(order[i], static_cast<int>(i));
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex &old : persistent) {
        // Only message rows move. The root's index keeps its place.
        if (old.internalId() != kMessageId)
            continue;
        const int row = newRow.at(rows_[static_cast<std::size_t>(old.row())].message);
        changePersistentIndex(old, createIndex(row, old.column(), kMessageId));
    }
    // Each row is moved into the slot of its new position. Example: rows A B C with order C A B
    // give A→1, B→2 and C→0, so sorted becomes C A B.
    std::vector<Row> sorted(rows_.size());
    for (Row &row : rows_) {
        const int to = newRow.at(row.message);
        sorted[static_cast<std::size_t>(to)] = std::move(row);
    }
    rows_ = std::move(sorted);
    emit layoutChanged({QPersistentModelIndex(root)}, QAbstractItemModel::VerticalSortHint);
}

// --- QAbstractItemModel ---------------------------------------------------------

QModelIndex ProjectTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // The model has a single column.
    if (column != 0 || row < 0)
        return {};
    // The top level holds only the root, at row 0.
    if (!parent.isValid())
        return hasRoot_ && row == 0 ? createIndex(0, 0, kRootId) : QModelIndex();
    // Message rows hang under the root only, and messages have no children of their own.
    if (isRoot(parent) && static_cast<std::size_t>(row) < rows_.size())
        return createIndex(row, 0, kMessageId);
    return {};
}

QModelIndex ProjectTreeModel::parent(const QModelIndex &child) const
{
    // A message's parent is the root. The root and invalid indexes have no parent.
    if (child.isValid() && child.internalId() == kMessageId)
        return rootIndex();
    return {};
}

int ProjectTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return hasRoot_ ? 1 : 0;
    // Only the root has children.
    if (parent.column() == 0 && isRoot(parent))
        return static_cast<int>(rows_.size());
    return 0;
}

int ProjectTreeModel::columnCount(const QModelIndex &) const { return 1; }

QVariant ProjectTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (isRoot(index)) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: // the narrow pane may cut the text off
            return QString::fromLatin1(Project::kRootText);
        case Qt::DecorationRole:
            // The icon follows the caret, not the multiple selection.
            return rootCaret_ ? rootSelectedIcon_ : rootIcon_;
        case InSelectionRole:
            // The root is never part of the multiple selection.
            return false;
        case CaretRole:
            return rootCaret_;
        default:
            return {};
        }
    }
    const Row &row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The text comes from the row's copy, so between refreshes the view shows what it was last
        // told, not the live project.
        return latin1(row.text);
    case Qt::DecorationRole:
        return row.caret ? messageSelectedIcon_ : messageIcon_;
    case InSelectionRole:
        return row.selected;
    case CaretRole:
        return row.caret;
    default:
        return {};
    }
}

Qt::ItemFlags ProjectTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Root and messages are both enabled and selectable. ItemNeverHasChildren lets a view skip
    // asking a message for children.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!isRoot(index))
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

} // namespace rvf
