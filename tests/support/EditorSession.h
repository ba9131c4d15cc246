#pragma once
// The message editor and the project it edits, surrounded by the scripted
// user, clipboard and main frame: the base of the tests that drive the editor,
// with or without its widgets.

#include "EditedProject.h"
#include "MessageEditor.h"
#include "Project.h"
#include "support/ScriptedLinks.h"

#include <gtest/gtest.h>
#include <string_view>

namespace rvf::test {

struct EditorSession {

    // The project's message with this stored title.
    MessageEntry *entry(std::string_view title)
    {
        MessageEntry *message = project.findMessage(title);
        if (!message)
            ADD_FAILURE() << "no message " << title;
        return message;
    }

    ScriptedPrompter prompter;
    MemoryClipboard clipboard;
    CommandRecorder frame;
    WarningLog log;
    MemoryHeaderStore headers;
    EditedProject edited{prompter, frame, clipboard, log, headers};
    MessageEditor &editor = edited.editor;
    Project &project = edited.project;
};

} // namespace rvf::test
