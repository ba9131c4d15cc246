#include "MainWindow.h"

#include "ImageBuilder.h"
#include "Panes.h"

#include "AboutDialog.h"
#include "FileChoosers.h"
#include "HelpWindow.h"
#include "LogoWidget.h"
#include "PageSetup.h"
#include "ProgramFiles.h"
#include "UserSettings.h"
#include "WarningPane.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

// The library is static: its resources are registered by hand, from outside
// any namespace as Qt asks.
static void initCommandIcons()
{
    Q_INIT_RESOURCE(commands);
    Q_INIT_RESOURCE(app);
}

namespace rvf {

namespace {

// Laying out and drawing the pages of a few thousand messages takes a second
// or two: the pointer shows that the program is at work meanwhile.
template <typename Work>
auto whileBusy(Work work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    return work();
}

const QString kWindowSection = QStringLiteral("Window");
const QString kReady = QStringLiteral("Ready");

template <typename T, typename Base>
std::unique_ptr<T> ownUnless(Base *given)
{
    return given ? nullptr : std::make_unique<T>();
}

// The text widget a text command acts on: the focused field itself, or the
// line of an editable list.
QWidget *textTarget(QWidget *focus)
{
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->lineEdit();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QTextEdit *>(focus))
        return focus;
    return nullptr;
}

template <typename Edit>
void editText(Edit *edit, int what)
{
    switch (what) {
    case 0: edit->cut(); break;
    case 1: edit->copy(); break;
    case 2: edit->paste(); break;
    case 4: edit->selectAll(); break;
    default: break;
    }
}

} // namespace

MainWindow::MainWindow(Prompter *prompter, Clipboard *clipboard, QWidget *parent)
    : QMainWindow(parent), ownPrompter_(prompter ? nullptr : std::make_unique<DesktopPrompter>(this)),
      ownClipboard_(ownUnless<DesktopClipboard>(clipboard)), prompter_(prompter ? *prompter : *ownPrompter_),
      clipboard_(clipboard ? *clipboard : *ownClipboard_), settings_(userSettings()), headers_(settings_.get())
{
    initCommandIcons();
    setObjectName(QStringLiteral("mainWindow"));
    QMainWindow::setWindowTitle(QStringLiteral("RVF Utility"));
    // The program's icon, the one its desktop entry names.
    setWindowIcon(QIcon(QStringLiteral(":/app/rvf-utility.svg")));

    editor_ = std::make_unique<MessageEditor>(prompter_, *this, headers_);
    project_ = std::make_unique<Project>(prompter_, *editor_, clipboard_, *this, log_);
    editor_->setProject(project_.get());
    editor_->loadRememberedHeaders();
    project_->recentProjects().load(*settings_);
    project_->chooserFolder().load(*settings_);
    transfers_ = std::make_unique<TransferController>(*project_, prompter_, *this, settings_.get(),
                                                      transferFilesDir());
    commands_ = std::make_unique<CommandTable>(this);

    buildBars();
    buildPanes();
    connectCommands();
    buildHelp();
    updateRecentMenu();
    qApp->installEventFilter(this);
    placeOnScreen();
}

MainWindow::~MainWindow()
{
    endContextHelp();
    qApp->removeEventFilter(this);
    // The panes hold references to the models: they go before the members.
    std::unique_ptr<QWidget> panes(takeCentralWidget());
    panes.reset();
    // A window that was closed has written its settings already; the editor
    // writes its headers only if they changed since.
    if (!settingsSaved_) {
        project_->recentProjects().save(*settings_);
        project_->chooserFolder().save(*settings_);
    }
    transfers_.reset();
    project_.reset();
    editor_.reset();
}

// --- building -----------------------------------------------------------------

void MainWindow::buildBars()
{
    commands_->fillMenuBar(menuBar());
    toolBar_ = addToolBar(QStringLiteral("Toolbar"));
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(16, 16));
    commands_->fillToolBar(toolBar_);

    prompt_ = new QLabel(kReady, this);
    prompt_->setObjectName(QStringLiteral("promptPane"));
    transferStatus_ = new QLabel(this);
    transferStatus_->setObjectName(QStringLiteral("transferStatus"));
    transferStatus_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    statusBar()->addWidget(prompt_, 1);
    statusBar()->addWidget(transferStatus_);
    memory_ = new QLabel(this);
    memory_->setObjectName(QStringLiteral("receiverMemory"));
    statusBar()->addPermanentWidget(memory_);
    memoryTimer_ = new QTimer(this);
    memoryTimer_->setSingleShot(true);
    connect(memoryTimer_, &QTimer::timeout, this, &MainWindow::updateReceiverMemory);
    transferProgress_ = new QProgressBar(this);
    transferProgress_->setObjectName(QStringLiteral("transferProgress"));
    transferProgress_->setFormat(QStringLiteral("%v of %m blocks"));
    transferProgress_->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);
    transferProgress_->hide();
    timeLeft_ = new QLabel(this);
    timeLeft_->setObjectName(QStringLiteral("timeLeft"));
    timeLeft_->hide();
    statusBar()->addWidget(transferProgress_);
    statusBar()->addWidget(timeLeft_);

    logo_ = new LogoWidget(this);
    logo_->raise();
}

void MainWindow::buildPanes()
{
    outer_ = new QSplitter(Qt::Vertical);
    outer_->setObjectName(QStringLiteral("outerSplitter"));
    inner_ = new QSplitter(Qt::Horizontal, outer_);
    inner_->setObjectName(QStringLiteral("innerSplitter"));
    projectPane_ = new ProjectPane(*project_, inner_);
    editorForm_ = new EditorForm(*editor_, inner_);
    inner_->addWidget(projectPane_);
    inner_->addWidget(editorForm_);
    inner_->setStretchFactor(0, 0);
    inner_->setStretchFactor(1, 1);
    inner_->setChildrenCollapsible(false);
    inner_->setFrameShape(QFrame::StyledPanel);
    warningPane_ = new WarningPane(log_, outer_);
    outer_->addWidget(inner_);
    outer_->addWidget(warningPane_);
    outer_->setStretchFactor(0, 1);
    outer_->setStretchFactor(1, 0);
    outer_->setCollapsible(0, false);
    setCentralWidget(outer_);

    // The check mark follows the pane, also when the user drags it shut.
    connect(outer_, &QSplitter::splitterMoved, this,
            [this] { action(Command::ShowWarnings)->setChecked(warningsShown()); });
    // What is chosen in the tree's menu is meant for the messages, wherever
    // the keyboard focus was.
    connect(projectPane_, &ProjectPane::contextMenuRequested, this, [this](const QPoint &globalPos) {
        menuForTree_ = true;
        editMenu()->exec(globalPos);
        menuForTree_ = false;
    });
    // Saving the form renames its node; an edit mode change switches commands.
    connect(editor_.get(), &MessageEditor::stateChanged, projectPane_, &ProjectPane::refresh);
    connect(editor_.get(), &MessageEditor::stateChanged, this, &MainWindow::scheduleReceiverMemory);
    connect(editor_.get(), &MessageEditor::parameterTreeReset, this, &MainWindow::scheduleReceiverMemory);
    updateReceiverMemory();
}

void MainWindow::connectCommands()
{
    for (int i = 0; i < kCommandCount; ++i) {
        const auto command = static_cast<Command>(i);
        connect(action(command), &QAction::triggered, this, [this, command] { run(command); });
    }
    QUndoStack &stack = editor_->undoStack();
    connect(&stack, &QUndoStack::canRedoChanged, this,
            [this](bool can) { action(Command::Redo)->setEnabled(can && !treeHasFocus()); });
    connect(transfers_.get(), &TransferController::downloadFinished, this, &MainWindow::afterCommand);
    connect(transfers_.get(), &TransferController::transferStarted, this, [this] {
        timeLeftEstimate_.reset();
        transferClock_.start();
    });
    connect(transfers_.get(), &TransferController::blockProgress, this, &MainWindow::showBlockProgress);
    // The bar goes before the result is shown, so that no stale time left
    // stands beside it.
    connect(transfers_.get(), &TransferController::transferEnded, this, &MainWindow::hideTransferProgress);
    connect(transfers_.get(), &TransferController::connectionStopped, this, &MainWindow::hideTransferProgress);
}

// The pages of the panes for F1 and the context help; the frame itself has
// the Help Topics. The logo leads to the program's web page.
void MainWindow::buildHelp()
{
    help_ = new HelpWindow(this);
    help::setHelpPage(this, QString::fromLatin1(help::kTopics));
    help::setHelpPage(projectPane_, QString::fromLatin1(help::kProjectTree));
    help::setHelpPage(editorForm_, QString::fromLatin1(help::kMessageEditor));
    help::setHelpPage(warningPane_, QString::fromLatin1(help::kWarningWindow));
    // Its own shortcut also while the tool bar is hidden.
    addAction(action(Command::ContextHelp));
    connect(logo_, &LogoWidget::clicked, this, [this] {
        const UrlOpener &open = urlOpener_ ? urlOpener_ : UrlOpener(&QDesktopServices::openUrl);
        // A browser that cannot be found or started shows nothing, as before.
        open(webAddress());
    });
}

QUrl MainWindow::webAddress() { return QUrl(QStringLiteral(RVF_HOMEPAGE)); }

void MainWindow::placeOnScreen()
{
    const QByteArray geometry = settings_->value(kWindowSection + QStringLiteral("/Geometry")).toByteArray();
    if (!geometry.isEmpty() && restoreGeometry(geometry))
        return;
    // First run: big enough for the whole form beside the tree, centred; on a
    // screen too small for that, the whole screen.
    const QSize form = editorForm_->QScrollArea::widget() ? editorForm_->QScrollArea::widget()->sizeHint() : QSize(600, 400);
    const QSize wanted(projectPane_->firstWidth(kProjectPaneWidth) + form.width() + 40,
                       menuBar()->sizeHint().height() + toolBar_->sizeHint().height() + form.height() + 60 +
                           kWarningPaneHeight + statusBar()->sizeHint().height());
    const QScreen *screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (wanted.width() <= available.width() && wanted.height() <= available.height()) {
        resize(wanted);
        move(available.center() - QPoint(wanted.width() / 2, wanted.height() / 2));
    } else {
        resize(available.size());
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void MainWindow::restoreLayout()
{
    settings_->beginGroup(kWindowSection);
    const QByteArray outerState = settings_->value(QStringLiteral("OuterSplitter")).toByteArray();
    const QByteArray innerState = settings_->value(QStringLiteral("InnerSplitter")).toByteArray();
    warningRowHeight_ = settings_->value(QStringLiteral("WarningHeight"), kWarningPaneHeight).toInt();
    action(Command::ToggleToolbar)->setChecked(settings_->value(QStringLiteral("Toolbar"), true).toBool());
    settings_->endGroup();
    toolBar_->setVisible(action(Command::ToggleToolbar)->isChecked());
    if (warningRowHeight_ <= 0)
        warningRowHeight_ = kWarningPaneHeight;

    if (outerState.isEmpty() || !outer_->restoreState(outerState)) {
        const int total = outer_->height();
        outer_->setSizes({std::max(0, total - kWarningPaneHeight), kWarningPaneHeight});
    }
    if (innerState.isEmpty() || !inner_->restoreState(innerState)) {
        const int total = inner_->width();
        const int tree = projectPane_->firstWidth(kProjectPaneWidth);
        inner_->setSizes({tree, std::max(0, total - tree)});
    }
    action(Command::ShowWarnings)->setChecked(warningsShown());
}

void MainWindow::saveSettings()
{
    // Everything kept between runs, written to disk in one go: every write
    // of the settings file waits for the disk (the file and its lock file are
    // synced), and the next start waits for this one to end.
    settings_->beginGroup(kWindowSection);
    settings_->setValue(QStringLiteral("Geometry"), saveGeometry());
    settings_->setValue(QStringLiteral("OuterSplitter"), outer_->saveState());
    settings_->setValue(QStringLiteral("InnerSplitter"), inner_->saveState());
    settings_->setValue(QStringLiteral("WarningHeight"), warningRowHeight_);
    settings_->setValue(QStringLiteral("Toolbar"), toolBar_->isVisible());
    settings_->endGroup();
    project_->recentProjects().save(*settings_);
    project_->chooserFolder().save(*settings_);
    editor_->saveRememberedHeaders();
    settings_->sync();
    settingsSaved_ = true;
}

// --- the frame's services ----------------------------------------------------------

void MainWindow::enableCommand(int command, bool on)
{
    // The project switches commands after every change of its messages.
    scheduleReceiverMemory();
    // While a transfer runs no other may start, whatever the project's
    // commands would allow; the transfer's end decides.
    if (on && (command == ID_UPLOAD || command == ID_DOWNLOAD) && transfers_ && transfers_->busy())
        on = false;
    if (const std::optional<Command> ours = fromCommandId(command))
        action(*ours)->setEnabled(on);
    // The preview and the PDF show what Print would print.
    if (command == ID_FILE_PRINT) {
        action(Command::PrintPreview)->setEnabled(on);
        action(Command::ExportPdf)->setEnabled(on);
    }
}

void MainWindow::setWindowTitle(const QString &title) { QMainWindow::setWindowTitle(title); }

void MainWindow::setStatusText(const QString &text) { transferStatus_->setText(text); }

void MainWindow::startAnimation() { logo_->start(); }

void MainWindow::stopAnimation() { logo_->stop(); }

void MainWindow::setWaitCursor(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void MainWindow::showBlockProgress(int done, int total)
{
    if (!transfers_->busy() || total <= 0)
        return;
    if (!transferClock_.isValid())
        transferClock_.start();
    timeLeftEstimate_.record(done, total, transferClock_.elapsed());
    transferProgress_->setRange(0, total);
    transferProgress_->setValue(std::min(done, total));
    transferProgress_->show();
    timeLeft_->setText(timeLeftEstimate_.text());
    timeLeft_->setVisible(!timeLeft_->text().isEmpty());
}

void MainWindow::hideTransferProgress()
{
    transferProgress_->hide();
    timeLeft_->hide();
    timeLeft_->clear();
    transferClock_.invalidate();
}

bool MainWindow::warningsShown() const
{
    const QList<int> sizes = outer_->sizes();
    return sizes.size() == 2 && sizes[1] > 0;
}

void MainWindow::openAtStart(const QString &path)
{
    project_->openProject(path);
    afterCommand();
}

// --- commands --------------------------------------------------------------------

void MainWindow::printSelected()
{
    // The form's edits are asked for first; with nothing selected no dialog opens.
    const std::optional<std::string> text = project_->printCommand();
    if (!text || text->empty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(printPageLayout());
    const PrinterChooser &choose = printerChooser_ ? printerChooser_ : printDialogChooser(this);
    if (!choose(printer, whileBusy([&] { return printedPageCount(*text, printer); })))
        return;
    if (!whileBusy([&] { return printText(*text, printer); }))
        prompter_.notify(printerNotStarted());
}

void MainWindow::previewSelected()
{
    const std::optional<std::string> text = project_->printCommand();
    if (!text || text->empty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(printPageLayout());
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Print Preview"));
    help::setHelpPage(&preview, helpPageOf(Command::PrintPreview));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&](QPrinter *printer) { whileBusy([&] { return printText(*text, *printer); }); });
    preview.exec();
}

void MainWindow::exportSelected()
{
    const std::optional<std::string> text = project_->printCommand();
    if (!text || text->empty())
        return;
    const FileChooser chooser{FileChooser::Kind::Save, QStringLiteral("Export as PDF"),
                              {{QStringLiteral("PDF Files (*.pdf)"), QStringLiteral("*.pdf")}},
                              QStringLiteral("pdf"), false, true, {}};
    const std::optional<QString> path = project_->chooseSaveFile(chooser);
    if (!path)
        return;
    if (!whileBusy([&] { return exportPdf(*text, *path); }))
        prompter_.notify(pdfNotWritten().arg(*path));
}

void MainWindow::run(Command command)
{
    transfers_->dismissResult();
    switch (command) {
    case Command::New: project_->newProject(); break;
    case Command::Open: project_->openProjectCommand(); break;
    case Command::Save: project_->saveProject(); break;
    case Command::SaveAs: project_->saveProjectAs(); break;
    case Command::AttachDataFile: project_->attachDataFile(); break;
    case Command::Upload: transfers_->uploadCommand(); break;
    case Command::Download: transfers_->downloadCommand(); break;
    case Command::StopConnection: transfers_->stopConnection(); break;
    case Command::Print: printSelected(); break;
    case Command::PrintPreview: previewSelected(); break;
    case Command::ExportPdf: exportSelected(); break;
    case Command::RecentProject1:
    case Command::RecentProject2:
    case Command::RecentProject3:
    case Command::RecentProject4:
    case Command::RecentProject5:
        project_->openRecentProject(static_cast<int>(command) - static_cast<int>(Command::RecentProject1));
        break;
    case Command::Exit: close(); break;
    case Command::AddNewMessage: project_->addNewMessage(); break;
    case Command::EditMessage: project_->editMessageCommand(); break;
    case Command::Cut:
    case Command::Copy:
    case Command::Paste:
    case Command::Delete:
    case Command::SelectAll: editCommand(command); break;
    case Command::Undo: undo(); break;
    case Command::Redo: redo(); break;
    case Command::ToggleToolbar: toolBar_->setVisible(action(command)->isChecked()); break;
    case Command::ClearWarnings: log_.clearWarnings(); break;
    case Command::ShowWarnings: toggleWarnings(); break;
    case Command::NextPane: cyclePanes(1); break;
    case Command::PreviousPane: cyclePanes(-1); break;
    case Command::HelpTopics: showHelp(); break;
    case Command::ContextHelp: startContextHelp(); break;
    case Command::About: showAbout(); break;
    }
    afterCommand();
}

void MainWindow::afterCommand()
{
    projectPane_->refresh();
    updateRecentMenu();
    scheduleReceiverMemory();
}

void MainWindow::scheduleReceiverMemory()
{
    // Never in the middle of a command (the project may be half way through
    // it): once the event loop is back, and at most every 150 ms while the
    // user types.
    if (!memoryTimer_ || memoryTimer_->isActive())
        return;
    const qint64 since = lastMemoryUpdate_.isValid() ? lastMemoryUpdate_.elapsed() : kMemoryUpdateMs;
    memoryTimer_->start(static_cast<int>(std::max<qint64>(0, kMemoryUpdateMs - since)));
}

void MainWindow::updateReceiverMemory()
{
    lastMemoryUpdate_.start();
    // Without a project there is nothing to measure.
    memory_->setVisible(project_->hasRoot());
    if (!project_->hasRoot())
        return;
    // The message in the form counts as the form holds it: a user learns that
    // it does not fit while editing it, not at the end of an upload.
    const std::optional<MessageDef> draft = editor_->draft();
    std::vector<const MessageDef *> messages = project_->messageDefs();
    if (draft)
        std::replace(messages.begin(), messages.end(), static_cast<const MessageDef *>(editor_->currentMessage()),
                     &*draft);
    const std::size_t needed = descriptorBytesNeeded(messages);
    const bool over = needed > kDescriptorCapacity;
    memory_->setText(receiverMemoryText(needed));
    memory_->setProperty("overBudget", over);
    memory_->setStyleSheet(over ? QStringLiteral("QLabel { color: #c00000; font-weight: bold; }") : QString());
    memory_->setToolTip(over ? QStringLiteral("The messages do not fit into the receiver. Remove some messages or "
                                              "parameters before you upload.")
                             : QStringLiteral("The receiver's memory for the description of the messages."));
}

bool MainWindow::treeHasFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return menuForTree_ || (focus && focus == projectPane_->treeView());
}

// The Edit commands go to the project while the tree has the focus, to the
// focused text field otherwise; Paste with no focus at all still pastes
// messages.
void MainWindow::editCommand(Command command)
{
    QWidget *focus = QApplication::focusWidget();
    if (treeHasFocus() || (!focus && command == Command::Paste)) {
        switch (command) {
        case Command::Cut: project_->cutCommand(); break;
        case Command::Copy: project_->copyCommand(); break;
        case Command::Paste: project_->pasteCommand(); break;
        case Command::Delete: project_->deleteCommand(); break;
        case Command::SelectAll: project_->selectAllCommand(); break;
        default: break;
        }
        return;
    }
    QWidget *target = textTarget(focus);
    if (!target)
        return;
    const int what = command == Command::Cut     ? 0
                     : command == Command::Copy  ? 1
                     : command == Command::Paste ? 2
                     : command == Command::Delete ? 3
                                                  : 4;
    if (auto *line = qobject_cast<QLineEdit *>(target)) {
        if (what == 3) {
            if (line->hasSelectedText())
                line->del();
        } else {
            editText(line, what);
        }
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
        if (what == 3) {
            if (!plain->isReadOnly())
                plain->textCursor().removeSelectedText();
        } else {
            editText(plain, what);
            if (what == 4)
                plain->ensureCursorVisible();
        }
    } else if (auto *rich = qobject_cast<QTextEdit *>(target)) {
        if (what == 3) {
            if (!rich->isReadOnly())
                rich->textCursor().removeSelectedText();
        } else {
            editText(rich, what);
            if (what == 4)
                rich->ensureCursorVisible();
        }
    }
}

void MainWindow::undo()
{
    if (treeHasFocus())
        project_->undoCommand();
    else
        editor_->undo();
}

void MainWindow::redo()
{
    if (!treeHasFocus())
        editor_->redo();
}

void MainWindow::toggleWarnings()
{
    QList<int> sizes = outer_->sizes();
    if (warningsShown()) {
        warningRowHeight_ = sizes[1];
        outer_->setSizes({sizes[0] + sizes[1], 0});
    } else {
        const int height = warningRowHeight_ > 0 ? warningRowHeight_ : kWarningPaneHeight;
        outer_->setSizes({std::max(0, sizes[0] - height), height});
    }
    action(Command::ShowWarnings)->setChecked(warningsShown());
}

// F6 and Shift+F6: the tree, the form, the warnings (when shown), round.
void MainWindow::cyclePanes(int step)
{
    const QList<QWidget *> panes = {projectPane_->treeView(), editorForm_, warningPane_};
    QWidget *focus = QApplication::focusWidget();
    int current = -1;
    for (int i = 0; i < panes.size(); ++i)
        if (focus && (focus == panes[i] || panes[i]->isAncestorOf(focus)))
            current = i;
    for (int n = 1; n <= panes.size(); ++n) {
        const int index = ((current < 0 ? (step > 0 ? -1 : 0) : current) + step * n + 3 * panes.size()) %
                          static_cast<int>(panes.size());
        QWidget *pane = panes[index];
        if (pane == warningPane_ && !warningsShown())
            continue;
        if (pane == editorForm_) {
            // The form itself takes no focus: its first control that does.
            QWidget *inner = editorForm_->QScrollArea::widget();
            QWidget *first = inner ? inner->nextInFocusChain() : nullptr;
            while (first && first != inner && !(first->isVisibleTo(editorForm_) && first->isEnabled() &&
                                                (first->focusPolicy() & Qt::TabFocus) && inner->isAncestorOf(first)))
                first = first->nextInFocusChain();
            if (!first || first == inner)
                continue;
            first->setFocus(Qt::ShortcutFocusReason);
        } else {
            pane->setFocus(Qt::ShortcutFocusReason);
        }
        return;
    }
}

void MainWindow::updateRecentMenu()
{
    const RecentProjects &recent = project_->recentProjects();
    for (int i = 0; i < RecentProjects::kMaxEntries; ++i) {
        QAction *item = action(static_cast<Command>(static_cast<int>(Command::RecentProject1) + i));
        const bool present = i < recent.paths().size();
        item->setVisible(present);
        if (present)
            item->setText(recent.displayText(i));
    }
    commands_->recentMenu()->setEnabled(!recent.isEmpty());
}

void MainWindow::showAbout()
{
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::showHelp() { HelpWindow::open(QString::fromLatin1(help::kTopics)); }

void MainWindow::startContextHelp()
{
    if (contextHelp_)
        return;
    contextHelp_ = true;
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}

void MainWindow::endContextHelp()
{
    if (!contextHelp_)
        return;
    contextHelp_ = false;
    QApplication::restoreOverrideCursor();
}

// F1 anywhere in the program but the help window: the page of the command
// under the mouse in an open menu, else of the focused widget's pane or
// dialog. In context help the next click names the widget instead, Escape
// ends it.
bool MainWindow::helpEvent(QWidget *widget, QEvent *event)
{
    if (!widget || widget->window() == help_)
        return false;
    const auto pageOf = [this](QWidget *target) {
        QAction *command = nullptr;
        if (auto *menu = qobject_cast<QMenu *>(target))
            command = menu->activeAction();
        else if (auto *button = qobject_cast<QToolButton *>(target))
            command = button->defaultAction();
        for (int i = 0; command && i < kCommandCount; ++i)
            if (action(static_cast<Command>(i)) == command)
                return helpPageOf(static_cast<Command>(i));
        return help::helpPageFor(target);
    };
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (contextHelp_ && key->key() == Qt::Key_Escape) {
            endContextHelp();
            return true;
        }
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        QWidget *focus = QApplication::focusWidget();
        HelpWindow::open(pageOf(qobject_cast<QMenu *>(widget) || !focus ? widget : focus));
        return true;
    }
    if (contextHelp_ && event->type() == QEvent::MouseButtonPress) {
        endContextHelp();
        // The click is the question, not a click on the widget. On the menu
        // bar it asks about the menu whose title it hits.
        QWidget *target = widget;
        if (auto *bar = qobject_cast<QMenuBar *>(widget)) {
            const QAction *title = bar->actionAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            if (title && title->menu())
                target = title->menu();
        }
        HelpWindow::open(pageOf(target));
        return true;
    }
    return false;
}

QMenu *MainWindow::createPopupMenu()
{
    // The tool bar is switched by View > Toolbar alone, so that its check mark
    // never disagrees.
    return nullptr;
}

// --- events ----------------------------------------------------------------------

bool MainWindow::event(QEvent *event)
{
    // The prompt pane shows the hovered command's prompt, "Ready" otherwise.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        prompt_->setText(tip.isEmpty() ? kReady : tip);
        return true;
    }
    return QMainWindow::event(event);
}

// The text fields have an undo of their own; in this window Undo and Redo
// always mean the editor's history (or the project's, on the tree), so their
// keys are taken before a field sees them.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) &&
        helpEvent(qobject_cast<QWidget *>(watched), event))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this && !treeHasFocus()) {
            const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
            for (Command command : {Command::Undo, Command::Redo}) {
                if (action(command)->shortcuts().contains(pressed)) {
                    if (action(command)->isEnabled())
                        action(command)->trigger();
                    return true;
                }
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!layoutRestored_) {
        layoutRestored_ = true;
        restoreLayout();
    }
    if (!firstShown_) {
        firstShown_ = true;
        project_->windowFirstShown();
    }
    placeLogo();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    placeLogo();
}

// Over the right end of the tool bar row, clear of the menu bar.
void MainWindow::placeLogo()
{
    const int top = menuBar()->isVisible() ? menuBar()->height() : 0;
    logo_->move(width() - LogoWidget::kWidth - kLogoRightMargin, top + kLogoTopMargin);
    logo_->raise();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (waitingForWorker_ || waitingForStop_) {
        event->ignore();
        return;
    }
    if (!endConfirmed_) {
        // Stop connection first; when it has to wait for the transfer, the
        // end goes on from its finish, and then asks the save question.
        if (!stopConfirmed_) {
            if (!transfers_->stopConnection()) {
                event->ignore();
                afterCommand();
                return;
            }
            if (transfers_->stopPending()) {
                waitingForStop_ = true;
                connect(
                    transfers_.get(), &TransferController::connectionStopped, this,
                    [this] {
                        waitingForStop_ = false;
                        stopConfirmed_ = true;
                        close();
                    },
                    Qt::SingleShotConnection);
                event->ignore();
                return;
            }
        }
        stopConfirmed_ = false;
        if (!project_->saveModified()) {
            event->ignore();
            afterCommand();
            return;
        }
        endConfirmed_ = true;
    }
    // A stopped download's worker may still be waiting on the receiver: the
    // program ends when it has, never leaving it behind.
    if (transfers_->downloading()) {
        waitingForWorker_ = true;
        setStatusText(QStringLiteral("Waiting for the receiver connection to close..."));
        connect(
            transfers_.get(), &TransferController::downloadFinished, this,
            [this] {
                waitingForWorker_ = false;
                close();
            },
            Qt::SingleShotConnection);
        event->ignore();
        return;
    }
    saveSettings();
    event->accept();
}

} // namespace rvf
