/*
 * Mirrors a WarningLog in a read-only text box. The constructor installs a listener that calls
 * showLog() on every log change, and the destructor removes it, so the log never calls into a
 * destroyed pane. shownLines_ counts the log lines already in the box.
 */
#include "WarningPane.h"

#include <QScrollBar>

namespace rvf {

WarningPane::WarningPane(WarningLog &log, QWidget *parent) : QPlainTextEdit(parent), log_(log)
{
    setObjectName(QStringLiteral("warningPane"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    log_.setListener([this](const WarningLog &) { showLog(); });
    showLog();
}

WarningPane::~WarningPane() { log_.setListener({}); }

void WarningPane::showLog()
{
    const std::vector<std::string> &lines = log_.lines();
    // A log shorter than what is shown has been cut or cleared, so the pane starts over.
    if (lines.size() < shownLines_) {
        clear();
        shownLines_ = 0;
    }
    // Only the new lines are appended: a long log stays cheap to extend.
    for (; shownLines_ < lines.size(); ++shownLines_) {
        const std::string &line = lines[shownLines_];
        appendPlainText(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    }
    if (lines.empty())
        clear();
    // Puts the cursor at the start of the last line, so the unwrapped text shows from its first
    // column.
    moveCursor(QTextCursor::End);
    moveCursor(QTextCursor::StartOfLine);
    ensureCursorVisible();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace rvf
