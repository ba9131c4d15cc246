#include "AvailableTree.h"

#include "TypeTables.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace rvf {
namespace {

std::string_view groupOf(const DataField &field)
{
    return field.group ? std::string_view(*field.group) : std::string_view();
}

std::string listLabel(const DataField &field)
{
    const std::string_view group = groupOf(field);
    if (group.empty())
        return field.name;
    std::string label;
    label.reserve(field.name.size() + group.size() + 9);
    label.append(field.name).append(" (").append(group).append(" group)");
    return label;
}

AvailableNode fieldNode(std::string label, const DataField &field)
{
    AvailableNode node;
    node.label = std::move(label);
    node.field = &field;
    return node;
}

AvailableNode folderNode(std::string_view label)
{
    AvailableNode node;
    node.label = std::string(label);
    return node;
}

// One level is sorted through keys computed once: the folded labels sit in
// one buffer, so the comparisons are plain byte comparisons (a data file of
// 20,000 items is sorted in a few milliseconds).
struct SortKey {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t index;
    bool folder;
};

void sortLevel(std::vector<AvailableNode> &level)
{
    if (level.size() > 1) {
        std::size_t total = 0;
        for (const AvailableNode &node : level)
            total += node.label.size();
        std::string folded(total, '\0');
        std::vector<SortKey> keys;
        keys.reserve(level.size());
        std::size_t offset = 0;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const std::string &label = level[i].label;
            keys.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(label.size()),
                            static_cast<std::uint32_t>(i), level[i].isFolder()});
            for (const char c : label)
                folded[offset++] = static_cast<char>(foldLatin1(static_cast<unsigned char>(c)));
        }
        const std::string_view all(folded);
        auto before = [&](const SortKey &a, const SortKey &b) {
            if (a.folder != b.folder)
                return a.folder;
            // std::string_view compares its bytes as unsigned char.
            if (const int c = all.substr(a.offset, a.length).compare(all.substr(b.offset, b.length)); c != 0)
                return c < 0;
            const AvailableNode &x = level[a.index];
            const AvailableNode &y = level[b.index];
            if (const int c = x.label.compare(y.label); c != 0)
                return c < 0;
            // Folders of one level never share a label; fields with the same
            // name are told apart by their unique identifiers.
            const std::string_view xid = x.field ? std::string_view(x.field->identifier) : std::string_view();
            const std::string_view yid = y.field ? std::string_view(y.field->identifier) : std::string_view();
            return xid < yid;
        };
        std::sort(keys.begin(), keys.end(), before);
        std::vector<AvailableNode> sorted;
        sorted.reserve(level.size());
        for (const SortKey &key : keys)
            sorted.push_back(std::move(level[key.index]));
        level.swap(sorted);
    }
    for (AvailableNode &node : level)
        if (!node.children.empty())
            sortLevel(node.children);
}

// The folder path of a group text: the part before the first "/" names the
// top folder, the rest its subfolder. An empty part names no folder, so "/B"
// and "A/" file their fields under "B" and "A" rather than under a folder
// without a name.
struct FolderPath {
    std::string_view top;
    std::string_view sub;
};

FolderPath folderPath(std::string_view group)
{
    const std::size_t slash = group.find('/');
    if (slash == std::string_view::npos)
        return {group, {}};
    FolderPath path{group.substr(0, slash), group.substr(slash + 1)};
    if (path.top.empty())
        std::swap(path.top, path.sub);
    return path;
}

void buildTree(const DataDictionary &dictionary, std::vector<AvailableNode> &nodes)
{
    // Folders are found by their exact label. The keys view the dictionary's
    // group texts, which outlive the build.
    struct Folder {
        std::size_t node;
        std::unordered_map<std::string_view, std::size_t> subfolders;
    };
    std::vector<Folder> folders;
    std::unordered_map<std::string_view, std::size_t> folderByLabel;
    for (const DataField &field : dictionary) {
        const FolderPath path = folderPath(groupOf(field));
        if (path.top.empty()) {
            nodes.push_back(fieldNode(field.name, field));
            continue;
        }
        auto [top, created] = folderByLabel.try_emplace(path.top, folders.size());
        if (created) {
            folders.push_back({nodes.size(), {}});
            nodes.push_back(folderNode(path.top));
        }
        Folder &folder = folders[top->second];
        std::vector<AvailableNode> *level = &nodes[folder.node].children;
        if (!path.sub.empty()) {
            auto [sub, subCreated] = folder.subfolders.try_emplace(path.sub, level->size());
            if (subCreated)
                level->push_back(folderNode(path.sub));
            level = &(*level)[sub->second].children;
        }
        level->push_back(fieldNode(field.name, field));
    }
}

const AvailableNode *findIn(const std::vector<AvailableNode> &level, std::string_view identifier)
{
    for (const AvailableNode &node : level) {
        if (node.field && node.field->identifier == identifier)
            return &node;
        if (const AvailableNode *found = findIn(node.children, identifier))
            return found;
    }
    return nullptr;
}

} // namespace

void AvailableTree::build(const DataDictionary &dictionary, AvailableMode mode)
{
    mode_ = mode;
    nodes_.clear();
    nodes_.reserve(dictionary.size());
    if (mode == AvailableMode::List) {
        for (const DataField &field : dictionary)
            nodes_.push_back(fieldNode(listLabel(field), field));
    } else {
        buildTree(dictionary, nodes_);
    }
    sortLevel(nodes_);
}

void AvailableTree::clear()
{
    nodes_.clear();
}

const AvailableNode *AvailableTree::findField(std::string_view identifier) const
{
    return findIn(nodes_, identifier);
}

std::string availableTypeText(const DataField &field)
{
    if (field.isCounter)
        return "Group";
    return std::string(descriptionOf(TypeTable::ParamType, field.type));
}

} // namespace rvf
