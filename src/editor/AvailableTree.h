#pragma once
// The "Available Variables" tree: the data items of the loaded data file from
// which the user adds parameters to a message, as a flat list or grouped in
// folders by their group text.

#include "DataDictionary.h"
#include "DataField.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rvf {

enum class AvailableMode { List, Tree };

struct AvailableNode {
    std::string label;                // the file's bytes (shown as Latin-1)
    const DataField *field = nullptr; // not owned; null for a folder
    std::vector<AvailableNode> children;
    bool isFolder() const { return field == nullptr; }
};

class AvailableTree {
public:
    // Replaces the nodes by those of the dictionary's fields. List: one node
    // per field, labelled "name (group group)" when it has a group. Tree:
    // fields without a group at the top, the others in a folder named by their
    // group text, which a "/" splits into a folder and one subfolder. Every
    // level is sorted: folders ahead of fields, then by label ignoring case
    // (foldLatin1), then by the label's exact bytes, then by identifier. The
    // nodes refer to the dictionary's fields: build again when it changes.
    void build(const DataDictionary &dictionary, AvailableMode mode);
    void clear();

    AvailableMode mode() const { return mode_; }
    const std::vector<AvailableNode> &nodes() const { return nodes_; }
    bool empty() const { return nodes_.empty(); }

    // The first node, in display order, that shows the field with this
    // identifier; null when there is none.
    const AvailableNode *findField(std::string_view identifier) const;

private:
    AvailableMode mode_ = AvailableMode::Tree;
    std::vector<AvailableNode> nodes_;
};

// Folds one Latin-1 byte to lower case, the same in every locale: A-Z and the
// accented capitals 0xC0-0xDE (except the multiplication sign 0xD7). A table,
// since sorting and filtering fold every byte they look at.
inline constexpr std::array<unsigned char, 256> kLatin1Fold = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(capital ? c + 0x20 : c);
    }
    return table;
}();

inline unsigned char foldLatin1(unsigned char c)
{
    return kLatin1Fold[c];
}

// What the form shows as the type of a selected field: the description of its
// ParamType, or "Group" for a counter.
std::string availableTypeText(const DataField &field);

} // namespace rvf
