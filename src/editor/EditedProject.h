#pragma once
// The editor and the project it edits, wired to each other: the editor is the
// project's EditorLink and reads the project's dictionary and titles. Where no
// window holds them (rvfutil, tests, the fuzzer) this is the whole setup.

#include "HeaderStore.h"
#include "MessageEditor.h"
#include "Project.h"

namespace rvf {

struct EditedProject {
    EditedProject(Prompter &prompter, MainFrameLink &frame, Clipboard &clipboard, WarningLog &log,
                  HeaderStore &headers)
        : editor(prompter, frame, headers), project(prompter, editor, clipboard, frame, log)
    {
        editor.setProject(&project);
    }

    MessageEditor editor;
    Project project;
};

} // namespace rvf
