#pragma once
// Stand-ins for the panes and links that other branches are building; this
// file goes away when they arrive.

#include "CoreLinks.h"
#include "MessageEditor.h"
#include "Project.h"
#include "Prompter.h"

#include <QLabel>
#include <QScrollArea>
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
        layout->addWidget(view_);
    }
    QTreeView *treeView() const { return view_; }
    void refresh()
    {
        model_.clear();
        if (!project_.hasRoot())
            return;
        auto *root = new QStandardItem(QString::fromLatin1(Project::kRootText));
        for (const MessageNode &node : project_.nodes())
            root->appendRow(new QStandardItem(QString::fromStdString(node.text)));
        model_.appendRow(root);
        view_->expandAll();
    }
signals:
    void contextMenuRequested(const QPoint &globalPos);

private:
    Project &project_;
    QStandardItemModel model_;
    QTreeView *view_ = nullptr;
};

class DesktopPrompter : public Prompter {
public:
    explicit DesktopPrompter(QWidget * = nullptr) {}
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
    void setText(const std::string &) override {}
};

} // namespace rvf
