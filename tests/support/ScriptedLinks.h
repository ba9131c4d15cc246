#pragma once
// Scripted stand-ins for the user, the editor, the clipboard and the main
// frame, so that a test reads like a user's session: "answer Yes to the save
// question", then look at the files and the state.

#include "CoreLinks.h"
#include "Prompter.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <deque>
#include <functional>
#include <map>

namespace rvf::test {

class ScriptedPrompter : public Prompter {
public:
    ~ScriptedPrompter() override { expectDone(); }

    // The next message box must show exactly `text` and offer `button`; it is
    // answered with it.
    ScriptedPrompter &answer(const QString &text, Button button = Button::Ok)
    {
        script_.push_back({Step::Message, text, button, {}, {}});
        return *this;
    }
    // The next port settings dialog is answered with `choice` (nullopt:
    // Cancel); the ports it offered are kept in offeredPorts.
    ScriptedPrompter &answerPort(std::optional<PortChoice> choice)
    {
        script_.push_back({Step::Port, QStringLiteral("(port settings)"), Button::Ok, {}, {}, std::move(choice)});
        return *this;
    }
    // The next chooser must carry `title`; it returns `path` (nullopt: Cancel).
    ScriptedPrompter &choose(const QString &title, std::optional<QString> path)
    {
        script_.push_back({Step::Chooser, title, Button::Ok, std::move(path), {}});
        return *this;
    }
    // The next new title dialog must show `prompt`; the titles are typed in
    // turn (each one the dialog refuses is followed by the next); when they
    // run out the dialog is cancelled.
    ScriptedPrompter &newTitle(const QString &prompt, QStringList typed)
    {
        script_.push_back({Step::NewTitle, prompt, Button::Ok, {}, std::move(typed)});
        return *this;
    }

    // Every text shown, in order: message boxes, chooser titles, dialog
    // prompts and the dialog's refusals.
    const QStringList &shown() const { return shown_; }
    QStringList presetTitles;

    std::optional<PortChoice> choosePort(const QStringList &ports, const QString &, const QStringList &,
                                         const QString &) override
    {
        offeredPorts = ports;
        return next(Step::Port, QStringLiteral("(port settings)")).port;
    }
    QStringList offeredPorts;
    // Whether the port settings dialog takes a network address (then it is
    // shown without serial ports too).
    bool networkPorts = false;
    bool offersNetworkPorts() const override { return networkPorts; }

    void openLoadingNotice(const QString &text) override { shown_.append(text); }

    void expectDone()
    {
        for (const Step &step : script_)
            ADD_FAILURE() << "scripted step not reached: " << step.text.toStdString();
        script_.clear();
    }

    // Runs while a message box is open, before it is answered: a user who
    // takes a while to read it (events are served meanwhile, as a box does).
    std::function<void(const QString &)> whileShown;

    Button ask(const QString &text, ButtonSet buttons) override
    {
        shown_.append(text);
        if (whileShown)
            whileShown(text);
        const Step step = next(Step::Message, text);
        EXPECT_TRUE(offers(buttons, step.button))
            << "the script answers with a button that \"" << text.toStdString() << "\" does not offer";
        return step.button;
    }

    static bool offers(ButtonSet buttons, Button button)
    {
        switch (buttons) {
        case ButtonSet::Ok:
            return button == Button::Ok;
        case ButtonSet::OkCancel:
            return button == Button::Ok || button == Button::Cancel;
        case ButtonSet::YesNo:
            return button == Button::Yes || button == Button::No;
        case ButtonSet::YesNoCancel:
            return button == Button::Yes || button == Button::No || button == Button::Cancel;
        }
        return false;
    }

    std::optional<QString> chooseFile(const FileChooser &chooser) override
    {
        shown_.append(chooser.title);
        chooserFolders.append(chooser.folder);
        return next(Step::Chooser, chooser.title).path;
    }
    // The folder each chooser started in, in order.
    QStringList chooserFolders;

    std::optional<QString> askNewTitle(const QString &prompt, const QString &title,
                                       const TitleValidator &validate) override
    {
        shown_.append(prompt);
        presetTitles.append(title);
        const Step step = next(Step::NewTitle, prompt);
        for (const QString &typed : step.typed) {
            const QString capitals = typed.toUpper();
            if (auto problem = validate(capitals)) {
                shown_.append(problem->text);
                continue;
            }
            return capitals;
        }
        return std::nullopt;
    }

private:
    struct Step {
        enum Kind { Message, Chooser, NewTitle, Port } kind;
        QString text;
        Button button;
        std::optional<QString> path;
        QStringList typed;
        std::optional<PortChoice> port = std::nullopt;
    };

    Step next(Step::Kind kind, const QString &text)
    {
        if (script_.empty()) {
            ADD_FAILURE() << "unexpected: " << text.toStdString();
            return {kind, text, Button::Cancel, std::nullopt, {}};
        }
        Step step = script_.front();
        script_.pop_front();
        EXPECT_EQ(step.kind, kind) << text.toStdString();
        EXPECT_EQ(step.text.toStdString(), text.toStdString());
        return step;
    }

    std::deque<Step> script_;
    QStringList shown_;
};

class ScriptedEditor : public EditorLink {
public:
    void showMessage(MessageDef *message) override
    {
        // Showing anything while the form holds edits throws them away
        // without a word: count it, so that a test can insist it never happens.
        if (pendingEdits) {
            ++editsLost;
            pendingEdits = nullptr;
        }
        current = message;
        editAllowed = false;
        ++shows;
    }
    MessageDef *currentMessage() const override { return current; }
    // With form edits pending, "Save edits to message %s?" is asked: Cancel
    // when saveAnswer is false, else Yes (the edits go into the message) or
    // No (they are dropped) as keepEdits says.
    bool saveMessage(bool) override
    {
        ++saveRequests;
        if (!saveAnswer)
            return false;
        if (pendingEdits && current) {
            ++questions;
            if (keepEdits)
                pendingEdits(*current);
            pendingEdits = nullptr;
        }
        return true;
    }
    void allowEdit() override
    {
        if (current)
            editAllowed = true;
    }
    void leaveEditMode() override { editAllowed = false; }
    void rebuildAvailableTree() override { ++rebuilds; }
    void undo() override { ++undos; }
    bool undoHistoryEmpty() const override { return historyEmpty; }

    MessageDef *current = nullptr;
    bool editAllowed = false;
    bool saveAnswer = true;
    bool historyEmpty = true;
    // The form's unsaved edits to the shown message; none when empty.
    std::function<void(MessageDef &)> pendingEdits;
    bool keepEdits = true;
    int shows = 0, saveRequests = 0, rebuilds = 0, undos = 0, questions = 0, editsLost = 0;
};

class MemoryClipboard : public Clipboard {
public:
    std::optional<std::string> text() const override { return content; }
    void setText(const std::string &bytes) override { content = bytes; }
    std::optional<std::string> content;
};

class CommandRecorder : public MainFrameLink {
public:
    void enableCommand(int command, bool on) override { states[command] = on; }
    void setWindowTitle(const QString &title) override { windowTitle = title; }
    void setStatusText(const QString &text) override { statusTexts.append(text); }
    void startAnimation() override { animating = true; }
    void stopAnimation() override { animating = false; }
    QStringList statusTexts;
    bool animating = false;
    // nullopt when the command was never switched.
    std::optional<bool> state(int command) const
    {
        auto it = states.find(command);
        return it == states.end() ? std::nullopt : std::optional<bool>(it->second);
    }
    std::map<int, bool> states;
    QString windowTitle;
};

} // namespace rvf::test
