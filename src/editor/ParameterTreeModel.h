#pragma once
// The editor's parameter tree as an item model for a tree view. Rows are the
// tree's nodes; a member's index carries its header's row, so nothing points
// into the tree's storage. The model resets whenever the editor says the tree
// changed its structure.

#include "ParameterTree.h"

#include <QAbstractItemModel>

namespace rvf {

class MessageEditor;

class ParameterTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        ExpandedRole = Qt::UserRole + 1, // bool: a header the view should show expanded
        PlaceholderRole,                 // bool
    };

    explicit ParameterTreeModel(MessageEditor &editor, QObject *parent = nullptr);

    NodePath pathOf(const QModelIndex &index) const;
    QModelIndex indexOf(NodePath path) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const ParameterTree &tree() const;
    MessageEditor &editor_;
};

} // namespace rvf
