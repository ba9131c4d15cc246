#pragma once
// The available data tree as an item model for a tree view, with the filter
// the user types to narrow it.

#include "AvailableTree.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QString>

#include <vector>

namespace rvf {

class AvailableTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        // The field's identifier (Latin-1); none for a folder.
        IdentifierRole = Qt::UserRole + 1,
    };

    // The model shows the tree without owning it; whoever builds the tree
    // calls rebuild() right after every build() or clear().
    explicit AvailableTreeModel(const AvailableTree &tree, QObject *parent = nullptr);

    // Shows the tree's current nodes (a model reset), through the filter.
    void rebuild();

    // Shows only the fields whose name, identifier, description or group text
    // contains the text, ignoring case, and the folders that hold one of them;
    // an empty text shows everything. The tree itself is not changed.
    void setFilter(const QString &text);
    QString filter() const { return filter_; }

    const AvailableNode *node(const QModelIndex &index) const;
    // The index of a node shown by the model; invalid when it is filtered out
    // or not a node of the tree.
    QModelIndex indexOf(const AvailableNode *node) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // One shown node. The items form the shown tree: a parent index of -1
    // is the top level.
    struct Item {
        const AvailableNode *node;
        int parent;
        int row;
        std::vector<int> children;
    };

    void collect(const std::vector<AvailableNode> &level, int parent, std::vector<int> &rows);
    bool matches(const DataField &field) const;
    const Item *itemOf(const QModelIndex &index) const;

    const AvailableTree &tree_;
    QString filter_;
    QByteArray needle_;   // the filter folded to Latin-1 lower case
    bool unmatchable_ = false; // the filter holds a character no Latin-1 text has
    std::vector<Item> items_;
    std::vector<int> topRows_;
};

} // namespace rvf
