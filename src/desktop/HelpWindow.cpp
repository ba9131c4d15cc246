#include "HelpWindow.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace rvf {

namespace {
const char *const kPage = R"(<h2>RVF Utility</h2>
<p>A project keeps the user-defined messages of a receiver together with the receiver data file that names the
data items they can carry.</p>
<h3>The window</h3>
<ul>
<li><b>Project tree</b> (left): the messages of the project. A click shows a message in the editor; Ctrl+click
and Shift+click mark several messages for Copy, Cut, Delete and Print. A double click, or Edit &gt; Edit Message,
lets you change the message shown. The right mouse button opens the Edit menu.</li>
<li><b>Message editor</b> (right): the header, title, description and type of the message, its parameters and
their output format, and the data items that can be added. Save Message stores the edits, Cancel drops them.</li>
<li><b>Warning window</b> (bottom): what was found wrong in the files that were read. View &gt; Show warning
window hides and shows it; View &gt; Clear warning window empties it.</li>
</ul>
<h3>Keys</h3>
<table>
<tr><td>F6 / Shift+F6</td><td>next / previous pane</td></tr>
<tr><td>Ctrl+X, Ctrl+C, Ctrl+V</td><td>cut, copy, paste (messages in the tree, text in a field)</td></tr>
<tr><td>Ctrl+Z</td><td>undo: the project's last change in the tree, the editor's last change elsewhere</td></tr>
<tr><td>Ctrl+A</td><td>select all messages, or all text of a field</td></tr>
<tr><td>Delete</td><td>delete the marked messages</td></tr>
</table>
<h3>Receiver</h3>
<p>File &gt; Upload loads the project's messages into the receiver; File &gt; Download reads them from it;
File &gt; Stop connection ends a transfer. The logo in the top-right corner moves while a transfer runs.</p>)";
}

HelpWindow::HelpWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("RVF Utility Help Topics"));
    auto *layout = new QVBoxLayout(this);
    auto *page = new QTextBrowser(this);
    page->setHtml(QString::fromUtf8(kPage));
    layout->addWidget(page);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(520, 460);
}

} // namespace rvf
