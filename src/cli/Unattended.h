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
    std::optional<QString> chooseFile(const FileChooser &) override { return std::nullopt; }
    std::optional<QString> askNewTitle(const QString &prompt, const QString &, const TitleValidator &) override;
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

} // namespace rvf::cli
