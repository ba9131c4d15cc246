#pragma once
// Stand-ins for the windows when the project runs without them (rvfutil, the
// benchmarks): no editor shows a message, there is no clipboard, and the
// main frame's commands and title go nowhere.

#include "CoreLinks.h"

namespace rvf {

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

} // namespace rvf
