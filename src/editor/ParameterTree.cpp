/*
 * Keeps the editor's parameter list as a two-level tree of nodes plus a selection, and applies the
 * list's editing rules to it. load builds the tree from a message's items: a counter becomes a
 * group header, and the items after it become its members until one marked GroupEnd. collect
 * writes the tree back in display order. add, remove, moveUp and moveDown each end by calling
 * recomputeMarks, which resets the GroupStart/GroupEnd flags, and rebuildLabels, which renumbers.
 * A NodePath is plain indices, so it names the same node only until the next structural change.
 */
#include "ParameterTree.h"

#include "Limits.h"

#include <algorithm>

namespace rvf {

// The item keeps the address of `field`, so the field must outlive the item and every copy of it
// in the tree.
MessageItem newElement(const DataField &field)
{
    MessageItem item;
    item.name = field.identifier;
    item.dataField = &field;
    return item;
}

ParamNode ParameterTree::placeholder()
{
    ParamNode node;
    node.label = kPlaceholderLabel;
    return node;
}

void ParameterTree::clear()
{
    nodes_.clear();
    selection_.reset();
}

// Example: items A, C (counter), x, y (GroupEnd), B become A, C[x, y], B, with C expanded. Without
// the mark on y, B would join C's group too. A group closed by the next counter or by the end of
// the list stays collapsed, and load keeps the flags as given without calling recomputeMarks.
void ParameterTree::load(const MessageDef &message)
{
    clear();
    int open = -1; // the group that takes the items that follow
    for (const MessageItem &item : message.items()) {
        ParamNode node;
        node.item = item;
        // A counter always heads a group of its own at the top level: one met
        // inside a group closes that group first, so the tree keeps two levels.
        if (item.has(ItemFlags::Counter))
            open = -1;
        if (open >= 0) {
            ParamNode &header = nodes_[static_cast<std::size_t>(open)];
            const bool ends = item.has(ItemFlags::GroupEnd);
            header.children.push_back(std::move(node));
            if (ends) {
                header.expanded = true;
                open = -1;
            }
            continue;
        }
        nodes_.push_back(std::move(node));
        if (item.has(ItemFlags::Counter))
            open = static_cast<int>(nodes_.size()) - 1;
    }
    // A group that came without members shows the placeholder, as one the
    // user empties does.
    for (ParamNode &top : nodes_) {
        if (top.isHeader() && top.children.empty()) {
            top.children.push_back(placeholder());
            top.expanded = true;
        }
    }
    // The first top-level node is selected whatever its kind; an empty message leaves nothing
    // selected.
    if (!nodes_.empty())
        selection_ = NodePath{0, -1};
    rebuildLabels();
}

// Only `top` is checked here: a member's row is its header's children, and node() checks the
// member index.
std::vector<ParamNode> *ParameterTree::siblings(NodePath path)
{
    if (path.top < 0 || path.top >= static_cast<int>(nodes_.size()))
        return nullptr;
    return path.isMember() ? &nodes_[static_cast<std::size_t>(path.top)].children : &nodes_;
}

const std::vector<ParamNode> *ParameterTree::siblings(NodePath path) const
{
    return const_cast<ParameterTree *>(this)->siblings(path);
}

ParamNode *ParameterTree::node(NodePath path)
{
    std::vector<ParamNode> *row = siblings(path);
    const int index = path.isMember() ? path.child : path.top;
    if (!row || index < 0 || index >= static_cast<int>(row->size()))
        return nullptr;
    return &(*row)[static_cast<std::size_t>(index)];
}

const ParamNode *ParameterTree::node(NodePath path) const
{
    return const_cast<ParameterTree *>(this)->node(path);
}

// An empty optional clears the selection; a path that names no node leaves the old selection as it
// was.
bool ParameterTree::select(std::optional<NodePath> path)
{
    if (path && !node(*path))
        return false;
    selection_ = path;
    return true;
}

// Null when nothing is selected or when the selection is a placeholder.
MessageItem *ParameterTree::selectedItem()
{
    ParamNode *selected = selection_ ? node(*selection_) : nullptr;
    return selected && selected->item ? &*selected->item : nullptr;
}

const MessageItem *ParameterTree::selectedItem() const
{
    return const_cast<ParameterTree *>(this)->selectedItem();
}

// Any top-level row is accepted, header or not; a row out of range is ignored.
void ParameterTree::setExpanded(int top, bool expanded)
{
    if (ParamNode *header = node(NodePath{top, -1}))
        header->expanded = expanded;
}

int ParameterTree::itemCount() const
{
    int count = 0;
    forEachItem([&](const MessageItem &) { ++count; });
    return count;
}

namespace {

// A field without a group and a field whose group is the empty string count as the same group.
bool sameGroup(const DataField &a, const DataField &b)
{
    return a.group.value_or(std::string()) == b.group.value_or(std::string());
}

} // namespace

// A selected member or placeholder takes the group rules. A top-level selection, no selection, or
// a selection that names no node takes the top-level rules. The rules are tested in order, and the
// first that fails returns before anything changes.
std::optional<ParameterTree::Refusal> ParameterTree::add(const DataField &field)
{
    const ParamNode *selected = selectedNode();
    if (selection_ && selected && selection_->isMember()) {
        const ParamNode &group = nodes_[static_cast<std::size_t>(selection_->top)];
        if (field.isCounter)
            return refusals::counterInGroup;
        // An indexed field needs maxIndex of 2 or more. A header without a data field lets an
        // indexed field of any group in, but a second one with the same name is still refused.
        if (field.maxIndex >= 2) {
            const DataField *header = group.item ? group.item->dataField : nullptr;
            if (header && !sameGroup(field, *header))
                return refusals::indexedFromOtherGroup;
            for (const ParamNode &member : group.children)
                if (member.item && member.item->name == field.identifier)
                    return refusals::indexedTwice;
        }
        // The count is checked before the insert, so after it there are at most kMaxItems items.
        if (itemCount() >= kMaxItems)
            return refusals::listFull;
        std::vector<ParamNode> &members = nodes_[static_cast<std::size_t>(selection_->top)].children;
        ParamNode added;
        added.item = newElement(field);
        int at = selection_->child;
        // Example: with the selection at {1, 0} on C's placeholder, the new element replaces it
        // and the selection stays {1, 0}. With the selection at {1, 2} on a member, the element
        // goes in at {1, 3}.
        if (selected->isPlaceholder()) {
            members[static_cast<std::size_t>(at)] = std::move(added);
        } else {
            ++at;
            members.insert(members.begin() + at, std::move(added));
        }
        selection_ = NodePath{selection_->top, at};
    } else {
        if (field.maxIndex > 1 && !field.isCounter)
            return refusals::indexedAtTopLevel;
        if (itemCount() >= kMaxItems)
            return refusals::listFull;
        ParamNode added;
        added.item = newElement(field);
        // A new counter starts as an expanded group holding the placeholder, ready to take
        // members.
        if (field.isCounter) {
            added.item->itemFlags |= ItemFlags::Counter;
            added.children.push_back(placeholder());
            added.expanded = true;
        }
        // The node goes in after the selected top-level node, and so after a selected header's
        // whole group: selection {2, -1} puts it at 3. With no valid selection it is appended.
        const int at = (selection_ && selected) ? selection_->top + 1 : static_cast<int>(nodes_.size());
        nodes_.insert(nodes_.begin() + at, std::move(added));
        selection_ = NodePath{at, -1};
    }
    // An insert can change which members are first and last in a group and shifts the numbering,
    // so both are redone.
    recomputeMarks();
    rebuildLabels();
    return std::nullopt;
}

bool ParameterTree::canRemove() const
{
    const ParamNode *selected = selectedNode();
    return selected && selected->item;
}

bool ParameterTree::remove()
{
    if (!canRemove())
        return false;
    const NodePath gone = *selection_;

    // The node the selection moves to: the next visible one after the node
    // and its members, else the previous visible one.
    std::vector<NodePath> visible;
    for (int t = 0; t < static_cast<int>(nodes_.size()); ++t) {
        visible.push_back({t, -1});
        const ParamNode &top = nodes_[static_cast<std::size_t>(t)];
        if (top.expanded)
            for (int c = 0; c < static_cast<int>(top.children.size()); ++c)
                visible.push_back({t, c});
    }
    // A removed header takes its members with it, so none of them may become the selection.
    const auto inside = [&](NodePath p) { return p == gone || (!gone.isMember() && p.top == gone.top); };
    std::optional<NodePath> next;
    const auto self = std::find(visible.begin(), visible.end(), gone);
    // A member of a collapsed header is not in the visible list, so no neighbour is found and the
    // selection ends up empty, unless the group empties below.
    for (auto it = self == visible.end() ? visible.end() : self + 1; it != visible.end(); ++it)
        if (!inside(*it)) {
            next = *it;
            break;
        }
    if (!next && self != visible.end())
        for (auto it = self; it != visible.begin();) {
            --it;
            if (!inside(*it)) {
                next = *it;
                break;
            }
        }
    // The neighbour's index was taken before the erase, so a neighbour after the removed node in
    // the same row moves down one. Example: removing {1, -1} with next {2, -1} selects {1, -1};
    // removing {0, 1} with next {0, 2} selects {0, 1}.
    if (next) {
        if (gone.isMember() && next->top == gone.top && next->child > gone.child)
            --next->child;
        else if (!gone.isMember() && next->top > gone.top)
            --next->top;
    }

    std::vector<ParamNode> &row = *siblings(gone);
    row.erase(row.begin() + (gone.isMember() ? gone.child : gone.top));
    selection_ = next;
    // A group left without members gets its placeholder back, and the placeholder takes the
    // selection.
    if (gone.isMember()) {
        ParamNode &header = nodes_[static_cast<std::size_t>(gone.top)];
        if (header.children.empty()) {
            header.children.push_back(placeholder());
            header.expanded = true;
            selection_ = NodePath{gone.top, 0};
        }
    }
    recomputeMarks();
    rebuildLabels();
    return true;
}

bool ParameterTree::canMoveUp() const
{
    const ParamNode *selected = selectedNode();
    if (!selected || !selected->item)
        return false;
    // Moves stay within the node's own row: a member never leaves its group, and a header moves
    // together with its members.
    return (selection_->isMember() ? selection_->child : selection_->top) > 0;
}

bool ParameterTree::canMoveDown() const
{
    const ParamNode *selected = selectedNode();
    if (!selected || !selected->item)
        return false;
    const int index = selection_->isMember() ? selection_->child : selection_->top;
    return index + 1 < static_cast<int>(siblings(*selection_)->size());
}

bool ParameterTree::moveUp()
{
    if (!canMoveUp())
        return false;
    std::vector<ParamNode> &row = *siblings(*selection_);
    // A reference into selection_, so the selection follows the moved node.
    int &index = selection_->isMember() ? selection_->child : selection_->top;
    std::swap(row[static_cast<std::size_t>(index)], row[static_cast<std::size_t>(index - 1)]);
    --index;
    recomputeMarks();
    rebuildLabels();
    return true;
}

bool ParameterTree::moveDown()
{
    if (!canMoveDown())
        return false;
    std::vector<ParamNode> &row = *siblings(*selection_);
    int &index = selection_->isMember() ? selection_->child : selection_->top;
    std::swap(row[static_cast<std::size_t>(index)], row[static_cast<std::size_t>(index + 1)]);
    ++index;
    recomputeMarks();
    rebuildLabels();
    return true;
}

bool ParameterTree::canSetOptional() const
{
    const ParamNode *selected = selectedNode();
    // A node with children, whether members or a placeholder, is refused.
    return selected && selected->item && selected->children.empty();
}

bool ParameterTree::setOptional(bool on)
{
    if (!canSetOptional())
        return false;
    MessageItem &item = *selectedItem();
    if (on)
        item.itemFlags |= ItemFlags::Optional;
    else
        item.itemFlags &= ~ItemFlags::Optional;
    // Only the label shows this flag, and the group marks do not change, so recomputeMarks is not
    // called.
    rebuildLabels();
    return true;
}

// Items are appended to what `message` already holds; nothing is cleared first.
void ParameterTree::collect(MessageDef &message) const
{
    for (const ParamNode &top : nodes_) {
        if (top.children.empty()) {
            if (top.item)
                message.addItem(*top.item);
            continue;
        }
        // A group holding only the placeholder is dropped with its header.
        if (!top.children.front().item)
            continue;
        if (top.item)
            message.addItem(*top.item);
        for (const ParamNode &member : top.children)
            if (member.item)
                message.addItem(*member.item);
    }
}

// Counts every node, including placeholders and the members of collapsed headers, unlike the
// visible list in remove. Example: A, C[x, y], B gives 5.
int ParameterTree::displayCount() const
{
    int count = 0;
    for (const ParamNode &top : nodes_)
        count += 1 + static_cast<int>(top.children.size());
    return count;
}

// Example: in A, C[x, y], B the path {1, 1} (y) gives 1 for A plus 1 + 1, so 3. A path naming no
// node gives -1.
int ParameterTree::displayIndex(NodePath path) const
{
    if (!node(path))
        return -1;
    int index = 0;
    for (int t = 0; t < path.top; ++t)
        index += 1 + static_cast<int>(nodes_[static_cast<std::size_t>(t)].children.size());
    return index + (path.isMember() ? 1 + path.child : 0);
}

// The inverse of displayIndex. For 3 it skips A (3 - 1 = 2), then 2 falls within C's two members,
// giving {1, 1}. An index past the end gives nullopt.
std::optional<NodePath> ParameterTree::pathAt(int displayIndex) const
{
    if (displayIndex < 0)
        return std::nullopt;
    for (int t = 0; t < static_cast<int>(nodes_.size()); ++t) {
        const int members = static_cast<int>(nodes_[static_cast<std::size_t>(t)].children.size());
        if (displayIndex == 0)
            return NodePath{t, -1};
        if (displayIndex <= members)
            return NodePath{t, displayIndex - 1};
        displayIndex -= 1 + members;
    }
    return std::nullopt;
}

// Marks are first taken off every item, so a moved node keeps none of its old ones. load relies on
// GroupEnd to close a group, so these marks decide how a saved list loads back. A single member
// gets both marks; a group holding only its placeholder gets none.
void ParameterTree::recomputeMarks()
{
    constexpr std::uint32_t marks = ItemFlags::GroupStart | ItemFlags::GroupEnd;
    for (ParamNode &top : nodes_) {
        if (top.item)
            top.item->itemFlags &= ~marks;
        if (top.children.empty() || !top.children.front().item)
            continue;
        for (ParamNode &member : top.children)
            if (member.item)
                member.item->itemFlags &= ~marks;
        top.children.front().item->itemFlags |= ItemFlags::GroupStart;
        if (top.children.back().item)
            top.children.back().item->itemFlags |= ItemFlags::GroupEnd;
    }
}

namespace {

// Counters and constants get no number and leave `number` unchanged; every other item takes the
// next number. Example: an optional element X as the second numbered item reads "2. [X]", and a
// counter N with repeatCount 5 reads "N (max: 5)".
std::string labelOf(const MessageItem &item, int &number)
{
    std::string label;
    if (!item.has(ItemFlags::Counter) && !item.has(ItemFlags::Constant)) {
        label = std::to_string(number) + ". ";
        ++number;
    }
    const bool optional = item.has(ItemFlags::Optional);
    if (optional)
        label += '[';
    label += item.dataField ? item.dataField->name : item.name;
    if (item.has(ItemFlags::Constant) && !item.constValue.empty())
        label.append("=").append(item.constValue);
    if (item.has(ItemFlags::Counter) && item.repeatCount > 0)
        label.append(" (max: ").append(std::to_string(item.repeatCount)).append(")");
    if (optional)
        label += ']';
    return label;
}

} // namespace

// Numbering runs through top-level nodes and members alike in display order, so a group's members
// carry on from the items before their header.
void ParameterTree::rebuildLabels()
{
    int number = 1;
    for (ParamNode &top : nodes_) {
        top.label = top.item ? labelOf(*top.item, number) : std::string(kPlaceholderLabel);
        for (ParamNode &member : top.children)
            member.label = member.item ? labelOf(*member.item, number) : std::string(kPlaceholderLabel);
    }
}

} // namespace rvf
