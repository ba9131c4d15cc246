#pragma once
// The project window: the tree of messages filling the pane. The view draws
// the project's two selections (the caret and the messages marked for Copy,
// Cut, Delete and Print) and hands every caret move the user makes to the
// project, which may refuse it while the editor keeps its edits.

#include "Project.h"
#include "ProjectTreeModel.h"

#include <QTreeView>
#include <QWidget>

namespace rvf {

// The tree view: the user's clicks and keys become requests; the caret and
// the highlighted rows are only ever set from the project's state.
class ProjectTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit ProjectTreeView(QWidget *parent = nullptr);

signals:
    void caretRequested(const QModelIndex &index, Qt::KeyboardModifiers modifiers);
    void editRequested(const QModelIndex &index);
    void contextMenuRequested(const QPoint &globalPos);
    void focusChanged(bool hasFocus);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool onBranch(const QModelIndex &index, const QPoint &pos) const;
};

class ProjectPane : public QWidget {
    Q_OBJECT

public:
    explicit ProjectPane(Project &project, QWidget *parent = nullptr);
    ~ProjectPane() override;

    QTreeView *treeView() const { return view_; }
    // The pane's width at the first start: wide enough for the root's text,
    // and never below `least`.
    int firstWidth(int least) const;
    ProjectTreeModel &model() { return model_; }

    // Shows the project's tree as it is now; the main window calls it after
    // every command.
    void refresh();

signals:
    // Right button (or the menu key) in the tree: the Edit menu goes here.
    void contextMenuRequested(const QPoint &globalPos);
    // The user changed the project through the tree (caret, selection, edit).
    void projectChanged();

private:
    void requestCaret(const QModelIndex &index, Qt::KeyboardModifiers modifiers);
    void requestEdit(const QModelIndex &index);

    Project &project_;
    ProjectTreeModel model_;
    ProjectTreeView *view_;
    bool rootExpandedSeen_ = false;
    bool nodesArrived_ = false;
    std::optional<TreeNode> shownCaret_;
};

} // namespace rvf
