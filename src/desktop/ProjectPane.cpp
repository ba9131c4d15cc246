#include "ProjectPane.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace rvf {

namespace {

// Rows are drawn highlighted when their message is in the multiple selection
// or when they are the caret, in the active highlight colours whether or not
// the tree has the focus: the selection Copy and Delete act on stays visible
// while the user works in the form.
class SelectionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool highlighted = index.data(ProjectTreeModel::InSelectionRole).toBool() ||
                                 index.data(ProjectTreeModel::CaretRole).toBool();
        option->state.setFlag(QStyle::State_Selected, highlighted);
        option->state |= QStyle::State_Active;
    }
};

KeyModifiers keyModifiers(Qt::KeyboardModifiers modifiers)
{
    return {modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier)};
}

} // namespace

// --- the view ----------------------------------------------------------------------

ProjectTreeView::ProjectTreeView(QWidget *parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("projectTree"));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setDragEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setItemDelegate(new SelectionDelegate(this));
    // Long titles scroll sideways instead of being cut short: the pane is
    // narrow and the titles are what the user looks for.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

bool ProjectTreeView::onBranch(const QModelIndex &index, const QPoint &pos) const
{
    // The expand button and the lines sit left of the item's own rectangle.
    return index.isValid() && pos.x() < visualRect(index).left();
}

void ProjectTreeView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() == Qt::LeftButton && index.isValid() && !onBranch(index, pos)) {
        event->accept();
        emit caretRequested(index, event->modifiers());
        return;
    }
    if (event->button() == Qt::LeftButton && onBranch(index, pos)) {
        QTreeView::mousePressEvent(event); // expands or collapses, never moves the caret
        return;
    }
    // The right button opens the Edit menu (contextMenuEvent) and leaves both
    // selections alone; other buttons do nothing.
    event->accept();
}

void ProjectTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && onBranch(indexAt(pos), pos))
        QTreeView::mouseReleaseEvent(event);
    else
        event->accept();
}

void ProjectTreeView::mouseMoveEvent(QMouseEvent *event)
{
    // No drag selection: the caret moves only through caretRequested.
    if (event->buttons() != Qt::NoButton)
        event->accept();
    else
        QTreeView::mouseMoveEvent(event);
}

void ProjectTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        event->accept();
        return;
    }
    if (onBranch(index, pos)) {
        mousePressEvent(event);
        return;
    }
    event->accept();
    if (!index.parent().isValid())
        setExpanded(index, !isExpanded(index));
    emit editRequested(index);
}

void ProjectTreeView::keyPressEvent(QKeyEvent *event)
{
    CursorAction action;
    switch (event->key()) {
    case Qt::Key_Up: action = MoveUp; break;
    case Qt::Key_Down: action = MoveDown; break;
    case Qt::Key_Left: action = MoveLeft; break;
    case Qt::Key_Right: action = MoveRight; break;
    case Qt::Key_Home: action = MoveHome; break;
    case Qt::Key_End: action = MoveEnd; break;
    case Qt::Key_PageUp: action = MovePageUp; break;
    case Qt::Key_PageDown: action = MovePageDown; break;
    default:
        // Letters search (keyboardSearch); Return, Space and the rest have no
        // meaning here, and the view's own Copy of an item's text must not
        // shadow the Edit menu's.
        if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            keyboardSearch(event->text());
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    event->accept();
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Ctrl with the arrows scrolls and leaves the caret where it is.
        if (action == MoveUp || action == MoveDown)
            verticalScrollBar()->triggerAction(action == MoveUp ? QAbstractSlider::SliderSingleStepSub
                                                                : QAbstractSlider::SliderSingleStepAdd);
        return;
    }
    // moveCursor expands or collapses the root for Left and Right itself.
    const QModelIndex target = moveCursor(action, event->modifiers());
    if (target.isValid() && target != currentIndex())
        emit caretRequested(target, event->modifiers() & Qt::ShiftModifier);
}

void ProjectTreeView::keyboardSearch(const QString &search)
{
    // A typed letter moves the caret to the next node whose title starts
    // with it, wrapping round, through the project like any other move.
    if (!model() || search.isEmpty())
        return;
    QModelIndexList shown;
    for (QModelIndex index = model()->index(0, 0); index.isValid(); index = indexBelow(index))
        shown.append(index);
    const qsizetype from = shown.indexOf(currentIndex());
    for (qsizetype step = 1; step <= shown.size(); ++step) {
        const QModelIndex &index = shown.at((from + step + shown.size()) % shown.size());
        if (index.data().toString().startsWith(search, Qt::CaseInsensitive)) {
            if (index != currentIndex())
                emit caretRequested(index, Qt::NoModifier);
            return;
        }
    }
}

void ProjectTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    QPoint globalPos = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
        globalPos = viewport()->mapToGlobal(visualRect(currentIndex()).center());
    emit contextMenuRequested(globalPos);
}

void ProjectTreeView::focusInEvent(QFocusEvent *event)
{
    // An item view makes its first row current when it gains the focus
    // without one; here the current row is the project's caret, and with no
    // caret there is none.
    const QPersistentModelIndex caret = currentIndex();
    QTreeView::focusInEvent(event);
    if (currentIndex() != caret)
        selectionModel()->setCurrentIndex(caret, QItemSelectionModel::NoUpdate);
    emit focusChanged(true);
}

void ProjectTreeView::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    // A pop-up (the Edit menu opened on the tree) or another active window (a
    // message box of a tree command) does not take the focus from the tree
    // within the main window: its commands still go to the project.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    emit focusChanged(false);
}

// --- the pane ----------------------------------------------------------------------

ProjectPane::ProjectPane(Project &project, QWidget *parent)
    : QWidget(parent), project_(project), model_(project), view_(new ProjectTreeView(this))
{
    setObjectName(QStringLiteral("projectPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);
    view_->setModel(&model_);

    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent) {
        if (parent.isValid())
            nodesArrived_ = true;
    });
    connect(view_, &ProjectTreeView::caretRequested, this, &ProjectPane::requestCaret);
    connect(view_, &ProjectTreeView::editRequested, this, &ProjectPane::requestEdit);
    connect(view_, &ProjectTreeView::contextMenuRequested, this, &ProjectPane::contextMenuRequested);
    connect(view_, &ProjectTreeView::focusChanged, this, [this](bool hasFocus) {
        if (hasFocus == project_.treeHasFocus())
            return;
        project_.setTreeFocus(hasFocus);
        emit projectChanged();
    });
    refresh();
}

int ProjectPane::firstWidth(int least) const
{
    // The root's row: branch indicator, icon, text, with room to spare.
    const QFontMetrics metrics(view_->font());
    const int icon = view_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view_);
    const int root = view_->indentation() + icon + metrics.horizontalAdvance(QLatin1String(Project::kRootText)) +
                     metrics.averageCharWidth() * 3;
    return std::max(least, root + 2 * view_->frameWidth());
}

ProjectPane::~ProjectPane()
{
    // The view goes after this pane's members (with the widget's children);
    // the focus it loses on the way must not reach a pane that is gone, nor
    // the view read a model that is gone.
    view_->disconnect(this);
    view_->setModel(nullptr);
}

void ProjectPane::refresh()
{
    model_.refresh();
    const QModelIndex root = model_.rootIndex();
    if (!root.isValid()) {
        rootExpandedSeen_ = false;
    } else if (project_.rootExpanded() && (!rootExpandedSeen_ || nodesArrived_)) {
        // New messages (open, paste, undo) are shown, whatever the user did
        // with the root before.
        view_->expand(root);
    }
    rootExpandedSeen_ = root.isValid() && project_.rootExpanded();
    nodesArrived_ = false;

    const std::optional<TreeNode> caret = project_.caret();
    const QModelIndex caretIndex = model_.caretIndex();
    if (caretIndex != view_->currentIndex())
        view_->selectionModel()->setCurrentIndex(caretIndex, QItemSelectionModel::NoUpdate);
    // Scrolling to the caret (which opens the root) only when it moved, so a
    // root the user closed stays closed across other commands.
    if (caret != shownCaret_ && caretIndex.isValid())
        view_->scrollTo(caretIndex);
    shownCaret_ = caret;
    view_->viewport()->update();
}

void ProjectPane::requestCaret(const QModelIndex &index, Qt::KeyboardModifiers modifiers)
{
    // The tree may be older than the project (a command the main window has
    // not shown yet): map the click on what is shown, then act on the project.
    const std::optional<TreeNode> node = model_.nodeAt(index);
    if (!node)
        return;
    model_.refresh();
    const QModelIndex current = model_.indexOf(*node);
    if (!current.isValid())
        return;
    // A click on the caret's own node moves nothing, so nothing changes: the
    // marks stay and the editor is not asked to give up its edits.
    if (project_.caret() == node)
        return;
    project_.selectNode(*node, keyModifiers(modifiers));
    refresh();
    emit projectChanged();
}

void ProjectPane::requestEdit(const QModelIndex &index)
{
    if (!model_.nodeAt(index))
        return;
    project_.editMessageCommand();
    refresh();
    emit projectChanged();
}

} // namespace rvf
