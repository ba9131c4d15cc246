/*
 * Supplies minimal versions of the project tree pane, the prompter and the clipboard. The pane
 * mirrors Project's nodes in a one-level QStandardItemModel under a single root item. It turns
 * presses, double clicks, context menu requests and focus changes into calls on the Project or
 * into a signal. The prompter answers every question without showing anything, and the clipboard
 * holds no text.
 */
#pragma once
// Stand-ins for the panes and links that other branches are building; this
// file goes away when they arrive.

#include "CoreLinks.h"
#include "MessageEditor.h"
#include "Project.h"
#include "Prompter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace rvf {

class ProjectPane : public QWidget {
    Q_OBJECT
public:
    explicit ProjectPane(Project &project, QWidget *parent = nullptr) : QWidget(parent), project_(project)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new QTreeView(this);
        view_->setModel(&model_);
        view_->setHeaderHidden(true);
        view_->setContextMenuPolicy(Qt::CustomContextMenu);
        view_->installEventFilter(this);
        layout->addWidget(view_);
        connect(view_, &QTreeView::pressed, this, [this](const QModelIndex &index) {
            const auto mods = QGuiApplication::keyboardModifiers();
            // Ctrl and Shift are read from the application at the moment of the press and passed
            // to the project as the selection modifiers.
            project_.selectNode(nodeAt(index), {mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::ShiftModifier)});
            refresh();
        });
        connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
            if (nodeAt(index).message)
                project_.editMessageCommand();
            refresh();
        });
        connect(view_, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &pos) { emit contextMenuRequested(view_->viewport()->mapToGlobal(pos)); });
    }
    QTreeView *treeView() const { return view_; }
    void refresh()
    {
        QStringList texts;
        for (const MessageNode &node : project_.nodes())
            texts << QString::fromStdString(node.text);
        // An empty project with an empty model, or a rooted project with the same titles, keeps
        // the model as it is; clearing it would drop the pressed row between the two clicks of a
        // double click.
        if (project_.hasRoot() == (model_.rowCount() == 1) && texts == shown_)
            return; // the view keeps its pressed row for a double click
        shown_ = texts;
        model_.clear();
        if (!project_.hasRoot())
            return;
        auto *root = new QStandardItem(QString::fromLatin1(Project::kRootText));
        for (const QString &text : texts)
            root->appendRow(new QStandardItem(text));
        model_.appendRow(root);
        view_->expandAll();
    }
signals:
    void contextMenuRequested(const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == view_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            project_.setTreeFocus(event->type() == QEvent::FocusIn);
        return QWidget::eventFilter(watched, event);
    }

private:
    TreeNode nodeAt(const QModelIndex &index) const
    {
        // The top-level row is the root and maps to an empty node; a child's row indexes the
        // project's nodes in the order refresh added them.
        if (!index.parent().isValid())
            return {};
        return TreeNode{project_.nodes().at(static_cast<std::size_t>(index.row())).message};
    }

    Project &project_;
    QStandardItemModel model_;
    QTreeView *view_ = nullptr;
    QStringList shown_;
};

class DesktopPrompter : public Prompter {
public:
    explicit DesktopPrompter(QWidget * = nullptr) {}
    // Nothing is shown to the user; the answer is whatever unattendedAnswer picks for this set of
    // buttons.
    Button ask(const QString &, ButtonSet buttons) override { return unattendedAnswer(buttons); }
    std::optional<QString> chooseFile(const FileChooser &) override { return std::nullopt; }
    std::optional<QString> askNewTitle(const QString &, const QString &, const TitleValidator &) override
    {
        return std::nullopt;
    }
};

class DesktopClipboard : public Clipboard {
public:
    std::optional<std::string> text() const override { return std::nullopt; }
    // Text set here is discarded, and text() never returns any.
    void setText(const std::string &) override {}
};

} // namespace rvf
