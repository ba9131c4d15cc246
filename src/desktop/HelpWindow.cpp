/*
 * Stores the help page name on a widget, finds a widget's page by searching upward through its
 * parents, and keeps a single help window in a static QPointer. Only the most recently constructed
 * HelpWindow is current. The static open() finds it, sets its modality to match any modal widget,
 * loads the page and raises the window. showPage turns a page name into a qrc URL under
 * resourceDir(), and currentPage turns the browser's URL back into that same name form.
 */
#include "HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

// The library is static: its resources are registered by hand, from outside
// any namespace as Qt asks.
static void initHelpPages() { Q_INIT_RESOURCE(help); }

namespace rvf {

namespace help {

namespace {
// setHelpPage writes this property and helpPageFor reads it, so both use this one name.
const char *const kPageProperty = "rvfHelpPage";
}

QString resourceDir() { return QStringLiteral(":/help"); }

void setHelpPage(QWidget *widget, const QString &page) { widget->setProperty(kPageProperty, page); }

QString helpPageFor(const QWidget *widget)
{
    // Searching upward from the widget means a page set on a dialog also covers every control
    // inside it; a null widget skips the loop.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant page = w->property(kPageProperty);
        if (page.isValid())
            return page.toString();
    }
    // Used when no widget up the chain has the property.
    return QString::fromLatin1(kTopics);
}

} // namespace help

// The QPointer becomes null when the window is destroyed, so open() then returns false instead of
// using a deleted window.
QPointer<HelpWindow> HelpWindow::current_;

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // The resources are registered before any setSource call, so the qrc pages can be found.
    initHelpPages();
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("RVF Utility Help"));

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    contents_ = bar->addAction(QIcon(QStringLiteral(":/icons/help.svg")), QStringLiteral("&Contents"));
    back_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("&Back"));
    forward_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("&Forward"));
    back_->setShortcuts(QKeySequence::Back);
    forward_->setShortcuts(QKeySequence::Forward);
    // Both actions stay disabled until the browser signals that it has history in that direction.
    back_->setEnabled(false);
    forward_->setEnabled(false);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    browser_->document()->setDocumentMargin(12);
    // Links to the web go to the user's browser; the pages' own links stay here.
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(true);

    connect(contents_, &QAction::triggered, this, [this] { showPage(QString::fromLatin1(help::kTopics)); });
    connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
    // The title is read again after each page change; a page with no title gives the plain window
    // name.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("RVF Utility Help")
                                       : QStringLiteral("RVF Utility Help - ") + title);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(browser_, 1);
    resize(640, 560);
    // Any earlier window stops being the one open() uses.
    current_ = this;
}

HelpWindow::~HelpWindow() = default;

HelpWindow *HelpWindow::instance() { return current_.data(); }

bool HelpWindow::open(const QString &page)
{
    HelpWindow *window = current_.data();
    if (!window)
        return false;
    QWidget *modal = QApplication::activeModalWidget();
    // Called from inside a modal dialog, the dialog is the active modal widget, so the window
    // becomes ApplicationModal; with no modal widget it becomes NonModal.
    const Qt::WindowModality wanted = modal && modal != window ? Qt::ApplicationModal : Qt::NonModal;
    if (window->windowModality() != wanted) {
        // Modality changes only take effect while the window is hidden.
        window->hide();
        window->setWindowModality(wanted);
    }
    // The page is loaded before show(), so the window appears with the requested page already in
    // place.
    window->showPage(page);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

void HelpWindow::showPage(const QString &page)
{
    // For example, "printing.html#setup" becomes "qrc:/help/printing.html#setup", and QUrl splits
    // off the anchor as the fragment; an empty page loads the index.
    browser_->setSource(QUrl(QStringLiteral("qrc") + help::resourceDir() + QLatin1Char('/') +
                             (page.isEmpty() ? QString::fromLatin1(help::kTopics) : page)));
}

QString HelpWindow::currentPage() const
{
    const QUrl source = browser_->source();
    // For the path "/help/printing.html", section -1 keeps "printing.html"; adding back the
    // fragment gives the same form that showPage accepts.
    const QString file = source.path().section(QLatin1Char('/'), -1);
    return source.fragment().isEmpty() ? file : file + QLatin1Char('#') + source.fragment();
}

} // namespace rvf
