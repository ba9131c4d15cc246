#pragma once
// The links through which rvfutil drives a project: questions are answered
// without asking ("Cancel" where the question has it, else "No", else "OK"),
// every message-box text goes to standard error as "message: TEXT", choosers
// and dialogs are cancelled, and there is no editor, clipboard or window.

#include "CoreLinks.h"
#include "Prompter.h"

namespace rvf::cli {

class UnattendedPrompter : public Prompter {
public:
    Button ask(const QString &text, ButtonSet buttons) override;
    // A save chooser titled `saveTitle` gets `savePath`; every other chooser is cancelled.
    std::optional<QString> chooseFile(const FileChooser &chooser) override;
    std::optional<QString> askNewTitle(const QString &prompt, const QString &, const TitleValidator &) override;
    // The port settings dialog takes the port and rate given on the command
    // line (when the port is available), else it is cancelled.
    std::optional<PortChoice> choosePort(const QStringList &ports, const QString &, const QStringList &rates,
                                         const QString &) override;
    void openLoadingNotice(const QString &text) override;

    std::optional<PortChoice> portChoice;
    QString saveTitle;
    QString savePath;
};

class NoEditor : public EditorLink {
public:
    void showMessage(MessageDef *message) override { current_ = message; }
    MessageDef *currentMessage() const override { return current_; }
    bool saveMessage(bool) override { return true; }
    void allowEdit() override {}
    void leaveEditMode() override {}
    void rebuildAvailableTree() override {}
    void undo() override {}
    bool undoHistoryEmpty() const override { return true; }

private:
    MessageDef *current_ = nullptr;
};

class NoClipboard : public Clipboard {
public:
    std::optional<std::string> text() const override { return std::nullopt; }
    void setText(const std::string &) override {}
};

class NoFrame : public MainFrameLink {
public:
    void enableCommand(int, bool) override {}
    void setWindowTitle(const QString &) override {}
};

// Shows the transfer status on standard error: one line per change, or a
// line rewritten in place on a terminal.
class StatusLine : public NoFrame {
public:
    void setStatusText(const QString &text) override;
    void finish();

private:
    QString last_;
    bool open_ = false;
};

} // namespace rvf::cli
