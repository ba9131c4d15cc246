/*
 * Presents an AvailableTree to Qt views, narrowed by an optional filter text. rebuild() flattens
 * the shown nodes into items_. Each item holds its parent's position in items_, its own row and
 * its children's positions, and topRows_ lists the top level. An index's internal id is its
 * position in items_, so parent(), data() and flags() are direct lookups. setFilter() folds the
 * text once into needle_ and rebuilds. Items point into the tree's nodes, so the model must be
 * rebuilt after the tree is built again.
 */
#include "AvailableTreeModel.h"

#include <string_view>

namespace rvf {
namespace {

QString latin1(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Whether the text contains the needle, which is already folded, ignoring
// case. A plain scan: the filter runs over some megabytes of text at most,
// well within a keystroke.
bool containsFolded(std::string_view text, std::string_view needle)
{
    // Callers pass a needle that is not empty. matches() is only reached with a filter that is not
    // empty, and a filter that stops early is unmatchable.
    if (needle.size() > text.size())
        return false;
    const auto first = static_cast<unsigned char>(needle.front());
    const std::size_t last = text.size() - needle.size();
    // Each start position checks the first folded byte before the rest. Example: text "Speed" and
    // needle "ee" give last=3; at i=2 both bytes match, so the result is true.
    for (std::size_t i = 0; i <= last; ++i) {
        if (foldLatin1(static_cast<unsigned char>(text[i])) != first)
            continue;
        std::size_t k = 1;
        while (k < needle.size() &&
               foldLatin1(static_cast<unsigned char>(text[i + k])) == static_cast<unsigned char>(needle[k]))
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

} // namespace

AvailableTreeModel::AvailableTreeModel(const AvailableTree &tree, QObject *parent)
    : QAbstractItemModel(parent), tree_(tree)
{
    // Builds the items at once, so a view attached right away has rows to show.
    rebuild();
}

void AvailableTreeModel::rebuild()
{
    // Uses a reset, since the numbering of items_, and so every internal id, may change.
    beginResetModel();
    const std::size_t before = items_.size();
    items_.clear();
    topRows_.clear();
    // Reserves the previous count as a guess for the new one.
    items_.reserve(before);
    collect(tree_.nodes(), -1, topRows_);
    endResetModel();
}

void AvailableTreeModel::setFilter(const QString &text)
{
    // An unchanged text keeps the model as it is, so no reset takes place.
    if (text == filter_)
        return;
    filter_ = text;
    needle_.clear();
    unmatchable_ = false;
    for (const QChar c : text) {
        char16_t code = c.unicode();
        // A capital outside Latin-1 may still have its small letter inside
        // (U+0178 and ÿ).
        if (code > 0xFF)
            code = QChar::toLower(code);
        // A character with no Latin-1 form, even in lower case, cannot occur in the Latin-1 text,
        // so no field can match.
        if (code > 0xFF) {
            unmatchable_ = true;
            break;
        }
        // The needle is folded with the same table that containsFolded() applies to the text, so
        // the comparisons are byte for byte.
        needle_.append(static_cast<char>(foldLatin1(static_cast<unsigned char>(code))));
    }
    rebuild();
}

bool AvailableTreeModel::matches(const DataField &field) const
{
    if (unmatchable_)
        return false;
    const std::string_view needle(needle_.constData(), static_cast<std::size_t>(needle_.size()));
    auto holds = [&](const std::optional<std::string> &text) { return text && containsFolded(*text, needle); };
    // A field matches when its name, identifier, description or group contains the needle. A
    // missing description or group never matches.
    return containsFolded(field.name, needle) || containsFolded(field.identifier, needle) ||
           holds(field.description) || holds(field.group);
}

void AvailableTreeModel::collect(const std::vector<AvailableNode> &level, int parent, std::vector<int> &rows)
{
    // An empty filter shows every field.
    const bool all = filter_.isEmpty();
    for (const AvailableNode &node : level) {
        const int at = static_cast<int>(items_.size());
        if (node.isFolder()) {
            // The folder goes in before its children, so its position `at` is the parent they
            // record. Its row is the number of siblings already shown.
            items_.push_back({&node, parent, static_cast<int>(rows.size()), {}});
            std::vector<int> children;
            collect(node.children, at, children);
            if (children.empty()) {
                // Nothing inside is shown: neither is the folder.
                items_.resize(static_cast<std::size_t>(at));
                continue;
            }
            items_[static_cast<std::size_t>(at)].children = std::move(children);
            rows.push_back(at);
        } else if (all || matches(*node.field)) {
            items_.push_back({&node, parent, static_cast<int>(rows.size()), {}});
            rows.push_back(at);
        }
    }
}

const AvailableTreeModel::Item *AvailableTreeModel::itemOf(const QModelIndex &index) const
{
    // An id beyond items_, or an index of another model, gives null.
    if (!index.isValid() || index.model() != this || index.internalId() >= items_.size())
        return nullptr;
    return &items_[static_cast<std::size_t>(index.internalId())];
}

const AvailableNode *AvailableTreeModel::node(const QModelIndex &index) const
{
    const Item *item = itemOf(index);
    return item ? item->node : nullptr;
}

QModelIndex AvailableTreeModel::indexOf(const AvailableNode *node) const
{
    if (!node)
        return {};
    // A linear search. The index it returns carries the item's row among its shown siblings.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].node == node)
            return createIndex(items_[i].row, 0, static_cast<quintptr>(i));
    return {};
}

QModelIndex AvailableTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex() checks the row and column against rowCount() and columnCount().
    if (!hasIndex(row, column, parent))
        return {};
    const Item *item = itemOf(parent);
    // An invalid parent means the top level.
    const std::vector<int> &rows = item ? item->children : topRows_;
    return createIndex(row, column, static_cast<quintptr>(rows[static_cast<std::size_t>(row)]));
}

QModelIndex AvailableTreeModel::parent(const QModelIndex &child) const
{
    const Item *item = itemOf(child);
    if (!item || item->parent < 0)
        return {};
    const Item &parent = items_[static_cast<std::size_t>(item->parent)];
    return createIndex(parent.row, 0, static_cast<quintptr>(item->parent));
}

int AvailableTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(topRows_.size());
    const Item *item = itemOf(parent);
    // Only column 0 has children.
    if (!item || parent.column() != 0)
        return 0;
    return static_cast<int>(item->children.size());
}

int AvailableTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant AvailableTreeModel::data(const QModelIndex &index, int role) const
{
    const Item *item = itemOf(index);
    if (!item)
        return {};
    const AvailableNode &node = *item->node;
    switch (role) {
    case Qt::DisplayRole:
        return latin1(node.label);
    case Qt::ToolTipRole:
        // Only a field with a description gets a tooltip; folders get none.
        if (node.field && node.field->description)
            return latin1(*node.field->description);
        return {};
    case IdentifierRole:
        if (node.field)
            return latin1(node.field->identifier);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags AvailableTreeModel::flags(const QModelIndex &index) const
{
    const Item *item = itemOf(index);
    if (!item)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Fields are marked ItemNeverHasChildren, so a view need not ask them for children.
    if (!item->node->isFolder())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

} // namespace rvf
