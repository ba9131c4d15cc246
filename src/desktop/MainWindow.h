#pragma once
// The program's only top-level window: the project tree, the message editor
// form and the warning pane in splitters, the menus, tool bar and status bar
// made from the command table, and the logo that runs during a transfer. It
// owns the models the panes show and hands every command to them; which
// command is enabled is the models' decision, told through enableCommand.

#include "Commands.h"
#include "CoreLinks.h"
#include "HeaderStore.h"
#include "MessagePrinter.h"
#include "MessageEditor.h"
#include "Project.h"
#include "TimeLeftEstimate.h"
#include "TransferController.h"
#include "WarningLog.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QSettings>
#include <QUrl>
#include <functional>
#include <memory>

class QLabel;
class QTimer;
class QProgressBar;
class QSplitter;
class QToolBar;

namespace rvf {

class EditorForm;
class HelpWindow;
class LogoWidget;
class ProjectPane;
class WarningPane;

class MainWindow : public QMainWindow, public MainFrameLink {
    Q_OBJECT

public:
    static constexpr int kProjectPaneWidth = 150;
    static constexpr int kWarningPaneHeight = 100;
    static constexpr int kLogoRightMargin = 3;
    static constexpr int kLogoTopMargin = 2;

    // Without a prompter or clipboard the window uses the desktop's own
    // (message boxes and the system clipboard); tests pass scripted ones.
    explicit MainWindow(Prompter *prompter = nullptr, Clipboard *clipboard = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    // --- MainFrameLink ---------------------------------------------------------
    void enableCommand(int command, bool on) override;
    void setWindowTitle(const QString &title) override;
    void setStatusText(const QString &text) override;
    void startAnimation() override;
    void stopAnimation() override;
    void setWaitCursor(bool on) override;

    // Opens a project named on the command line.
    void openAtStart(const QString &path);

    // --- for the program and its tests -----------------------------------------
    Project &project() { return *project_; }
    MessageEditor &editor() { return *editor_; }
    WarningLog &warningLog() { return log_; }
    TransferController &transfers() { return *transfers_; }
    QAction *action(Command command) const { return commands_->action(command); }
    QMenu *editMenu() const { return commands_->editMenu(); }
    QToolBar *toolBar() const { return toolBar_; }
    ProjectPane *projectPane() const { return projectPane_; }
    EditorForm *editorForm() const { return editorForm_; }
    WarningPane *warningPane() const { return warningPane_; }
    QSplitter *outerSplitter() const { return outer_; }
    QSplitter *innerSplitter() const { return inner_; }
    LogoWidget *logo() const { return logo_; }
    QLabel *transferStatus() const { return transferStatus_; }
    QLabel *promptPane() const { return prompt_; }
    // "Receiver memory: N of 65,536 bytes", the form's unsaved edits counted.
    QLabel *receiverMemory() const { return memory_; }
    // Blocks done of blocks in all, and the time left, while a transfer runs.
    QProgressBar *transferProgress() const { return transferProgress_; }
    QLabel *timeLeft() const { return timeLeft_; }
    bool warningsShown() const;
    // The end of the program waits for a stopped download's worker.
    bool waitingForWorker() const { return waitingForWorker_; }
    // How Print asks for the printer: the print dialog, or a test's stand-in.
    void setPrinterChooser(PrinterChooser chooser) { printerChooser_ = std::move(chooser); }
    // A click on the logo opens the program's web page with this; the
    // desktop's browser unless a test puts its own.
    using UrlOpener = std::function<bool(const QUrl &)>;
    void setUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }
    static QUrl webAddress();
    HelpWindow *helpWindow() const { return help_; }
    bool inContextHelp() const { return contextHelp_; }

protected:
    QMenu *createPopupMenu() override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class TextEdit { Cut, Copy, Paste, Clear, SelectAll };

    void buildPanes();
    void buildHelp();
    void buildBars();
    void connectCommands();
    void run(Command command);
    void printSelected();
    void previewSelected();
    void exportSelected();
    void afterCommand();
    void editCommand(Command command);
    bool treeHasFocus() const;
    void undo();
    void redo();
    void toggleWarnings();
    void cyclePanes(int step);
    void updateRecentMenu();
    void placeLogo();
    void showBlockProgress(int done, int total);
    void hideTransferProgress();
    void placeOnScreen();
    void restoreLayout();
    void saveSettings();
    void showAbout();
    void showHelp();
    // The receiver memory pane follows the messages a moment after they
    // change, so that typing stays cheap on large projects.
    void scheduleReceiverMemory();
    void updateReceiverMemory();
    void startContextHelp();
    void endContextHelp();
    bool helpEvent(QWidget *widget, QEvent *event);

    // The models, made in this order and released in the reverse one; the
    // panes that show them are released first (see the destructor).
    std::unique_ptr<Prompter> ownPrompter_;
    std::unique_ptr<Clipboard> ownClipboard_;
    Prompter &prompter_;
    Clipboard &clipboard_;
    std::unique_ptr<QSettings> settings_;
    WarningLog log_;
    SettingsHeaderStore headers_;
    std::unique_ptr<MessageEditor> editor_;
    std::unique_ptr<Project> project_;
    std::unique_ptr<TransferController> transfers_;
    std::unique_ptr<CommandTable> commands_;

    QToolBar *toolBar_ = nullptr;
    QSplitter *outer_ = nullptr;
    QSplitter *inner_ = nullptr;
    ProjectPane *projectPane_ = nullptr;
    EditorForm *editorForm_ = nullptr;
    WarningPane *warningPane_ = nullptr;
    LogoWidget *logo_ = nullptr;
    QLabel *prompt_ = nullptr;
    QLabel *transferStatus_ = nullptr;
    QLabel *memory_ = nullptr;
    QTimer *memoryTimer_ = nullptr;
    static constexpr qint64 kMemoryUpdateMs = 150;
    QElapsedTimer lastMemoryUpdate_;
    QProgressBar *transferProgress_ = nullptr;
    QLabel *timeLeft_ = nullptr;
    TimeLeftEstimate timeLeftEstimate_;
    QElapsedTimer transferClock_;

    int warningRowHeight_ = kWarningPaneHeight;
    bool firstShown_ = false;
    bool layoutRestored_ = false;
    bool settingsSaved_ = false; // by the close, so the destructor need not
    bool waitingForWorker_ = false;
    bool waitingForStop_ = false; // closing goes on when Stop connection has finished
    bool stopConfirmed_ = false;
    bool endConfirmed_ = false;
    bool menuForTree_ = false; // the tree's context menu is open
    PrinterChooser printerChooser_;
    UrlOpener urlOpener_;
    HelpWindow *help_ = nullptr;
    bool contextHelp_ = false; // the next click asks for the help page of what it hits
};

} // namespace rvf
