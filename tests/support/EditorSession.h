#pragma once
// The message editor and the project it edits, surrounded by the scripted
// user, clipboard and main frame: the base of the tests that drive the editor,
// with or without its widgets.

#include "MessageEditor.h"
#include "Project.h"
#include "support/ScriptedLinks.h"

#include <gtest/gtest.h>
#include <string_view>

namespace rvf::test {

struct EditorSession {
    EditorSession() { editor.setProject(&project); }

    // The project's message with this stored title.
    MessageEntry *entry(std::string_view title)
    {
        for (const auto &message : project.messages())
            if (message->def.title() == title)
                return message.get();
        ADD_FAILURE() << "no message " << title;
        return nullptr;
    }

    ScriptedPrompter prompter;
    MemoryClipboard clipboard;
    CommandRecorder frame;
    WarningLog log;
    MemoryHeaderStore headers;
    MessageEditor editor{prompter, frame, headers};
    Project project{prompter, editor, clipboard, frame, log};
};

} // namespace rvf::test
