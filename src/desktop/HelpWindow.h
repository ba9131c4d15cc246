#pragma once
// The help browser: the program's own HTML pages (help.qrc), with Contents,
// Back and Forward, links between the pages, and one window for the whole
// program. Windows and dialogs name their page with `setHelpPage`; F1 and the
// context help open the page of the widget asked about, or of the nearest
// parent that names one.

#include <QPointer>
#include <QWidget>

class QAction;
class QTextBrowser;

namespace rvf {

namespace help {
// The index page, "Help Topics"; also the page of the main window and of the
// Port Settings dialog.
inline constexpr const char *kTopics = "index.html";
inline constexpr const char *kMainWindow = "main-window.html";
inline constexpr const char *kProjectTree = "project-tree.html";
inline constexpr const char *kMessageEditor = "message-editor.html";
inline constexpr const char *kWarningWindow = "warning-window.html";
inline constexpr const char *kNewTitleDialog = "new-title-dialog.html";
inline constexpr const char *kAbout = "about.html";
inline constexpr const char *kPrinting = "printing.html";

// The pages as resources: ":/help/index.html" and so on.
QString resourceDir();

void setHelpPage(QWidget *widget, const QString &page);
// The page of `widget` or of its nearest parent that has one; Help Topics
// when none has.
QString helpPageFor(const QWidget *widget);
} // namespace help

class HelpWindow : public QWidget {
    Q_OBJECT

public:
    // The window of the program; the one made last is the one `open` uses.
    explicit HelpWindow(QWidget *parent = nullptr);
    ~HelpWindow() override;

    // Shows `page` ("file.html" or "file.html#anchor") in the program's help
    // window and brings it to the front. Asked from a modal dialog, the help
    // window is modal too while it is open, so that it can be read and closed
    // instead of being blocked by the dialog. False without a help window.
    static bool open(const QString &page);
    static HelpWindow *instance();

    void showPage(const QString &page);
    // The page shown, as "file.html" or "file.html#anchor".
    QString currentPage() const;
    QTextBrowser *browser() const { return browser_; }
    QAction *contentsAction() const { return contents_; }
    QAction *backAction() const { return back_; }
    QAction *forwardAction() const { return forward_; }

private:
    QTextBrowser *browser_ = nullptr;
    QAction *contents_ = nullptr;
    QAction *back_ = nullptr;
    QAction *forward_ = nullptr;
    static QPointer<HelpWindow> current_;
};

} // namespace rvf
