#pragma once
// The parameter list of the message open in the editor, as the two-level tree
// the form shows: plain elements, constants, group headers (counters) with
// their members, and the "(empty)" placeholder of a group without members.
// The tree owns copies of the items; the message keeps its own until Save.

#include "DataField.h"
#include "MessageDef.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rvf {

struct ParamNode {
    std::optional<MessageItem> item; // none: the placeholder
    std::vector<ParamNode> children; // members of a group header; top level only
    bool expanded = false;
    std::string label;

    bool isPlaceholder() const { return !item.has_value(); }
    bool isHeader() const { return item && item->has(ItemFlags::Counter); }
    friend bool operator==(const ParamNode &, const ParamNode &) = default;
};

// Where a node sits: its top-level row, and its row among the members when it
// is one (child = -1 for a top-level node).
struct NodePath {
    int top = -1;
    int child = -1;
    bool isMember() const { return child >= 0; }
    friend bool operator==(const NodePath &, const NodePath &) = default;
};

inline constexpr std::string_view kPlaceholderLabel = "(empty)";

class ParameterTree {
public:
    // Why an Add was refused: the text the user is shown.
    using Refusal = std::string_view;

    // Replaces the tree by copies of the message's items; selects the first
    // top-level node.
    void load(const MessageDef &message);
    void clear();

    // Inserts a new element for `field` at the selection under the list's
    // rules; the refusal text when a rule forbids it (tree unchanged).
    std::optional<Refusal> add(const DataField &field);
    bool remove();
    bool moveUp();
    bool moveDown();
    bool setOptional(bool on);
    // Appends the items to `message` in display order, as Save stores them.
    void collect(MessageDef &message) const;

    const std::vector<ParamNode> &nodes() const { return nodes_; }
    bool empty() const { return nodes_.empty(); }
    const ParamNode *node(NodePath path) const;
    ParamNode *node(NodePath path);
    std::optional<NodePath> selection() const { return selection_; }
    // Selects a node (or nothing); false when the path names no node.
    bool select(std::optional<NodePath> path);
    const ParamNode *selectedNode() const { return selection_ ? node(*selection_) : nullptr; }
    MessageItem *selectedItem();
    const MessageItem *selectedItem() const;
    void setExpanded(int top, bool expanded);

    bool canRemove() const;
    bool canMoveUp() const;
    bool canMoveDown() const;
    bool canSetOptional() const;

    // Nodes counted in display order (each header followed by its members).
    int displayCount() const;
    int displayIndex(NodePath path) const;
    std::optional<NodePath> pathAt(int displayIndex) const;
    // The nodes that carry an item: what Save would store, before the cut at
    // the list's limit.
    int itemCount() const;

    // Visits every item in display order.
    template <typename F> void forEachItem(F &&visit)
    {
        for (ParamNode &top : nodes_) {
            if (top.item)
                visit(*top.item);
            for (ParamNode &member : top.children)
                if (member.item)
                    visit(*member.item);
        }
    }
    template <typename F> void forEachItem(F &&visit) const
    {
        for (const ParamNode &top : nodes_) {
            if (top.item)
                visit(*top.item);
            for (const ParamNode &member : top.children)
                if (member.item)
                    visit(*member.item);
        }
    }

    void recomputeMarks();
    void rebuildLabels();

    friend bool operator==(const ParameterTree &, const ParameterTree &) = default;

private:
    std::vector<ParamNode> *siblings(NodePath path);
    const std::vector<ParamNode> *siblings(NodePath path) const;
    static ParamNode placeholder();

    std::vector<ParamNode> nodes_;
    std::optional<NodePath> selection_;
};

// A new element for data field `field`: nothing chosen yet, linked to it.
MessageItem newElement(const DataField &field);

namespace refusals {
inline constexpr std::string_view counterInGroup = "Counter can not be inserted in a group.";
inline constexpr std::string_view indexedFromOtherGroup =
    "You can not insert into a group an indexed element from another group.";
inline constexpr std::string_view indexedTwice = "You can not dublicate the indexed elements inside a group.";
inline constexpr std::string_view indexedAtTopLevel = "You can insert an indexed element into a group only.";
inline constexpr std::string_view listFull =
    "A message holds at most 100 parameters (constants and group counters included).\n"
    "Remove one before you add another.";
} // namespace refusals

} // namespace rvf
