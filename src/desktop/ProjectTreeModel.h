#pragma once
// The project tree as an item model: the root "User Defined Messages" and one
// row per message node below it, in the project's display order. The project
// changes its tree itself (commands, loads, undo); refresh() compares what the
// view was last told with the project and reports only the difference, so a
// view keeps its expansion and scroll position across commands.

#include "Project.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <optional>
#include <string>
#include <vector>

namespace rvf {

class ProjectTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        // bool: the node's message is in the multiple selection.
        InSelectionRole = Qt::UserRole + 1,
        // bool: the node is the caret (the tree's own selection).
        CaretRole,
    };

    explicit ProjectTreeModel(Project &project, QObject *parent = nullptr);

    // Re-reads the project's tree after a command.
    void refresh();

    QModelIndex rootIndex() const;
    QModelIndex indexOf(TreeNode node) const;
    // The node of an index of this model; nullopt for an invalid index.
    std::optional<TreeNode> nodeAt(const QModelIndex &index) const;
    QModelIndex caretIndex() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // What the view was last told about a message node.
    struct Row {
        MessageEntry *message;
        std::string text;
        bool selected;
        bool caret;
    };
    static constexpr quintptr kRootId = 0;
    static constexpr quintptr kMessageId = 1;

    bool isRoot(const QModelIndex &index) const { return index.isValid() && index.internalId() == kRootId; }
    void syncRows();
    void reorderRows(const std::vector<MessageEntry *> &order);

    Project &project_;
    bool hasRoot_ = false;
    bool rootCaret_ = false;
    std::vector<Row> rows_;
    QIcon rootIcon_, rootSelectedIcon_, messageIcon_, messageSelectedIcon_;
};

} // namespace rvf
