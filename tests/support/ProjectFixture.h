#pragma once
// A project driven from a script, the base of the tests that work on one:
// a scratch directory, the scripted user, editor, clipboard and main frame,
// and the project they surround. Every scripted step must have been reached
// when the test ends.

#include "Project.h"
#include "support/ScriptedLinks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rvf::test {

class ProjectFixture : public ::testing::Test {
protected:
    void TearDown() override { prompter.expectDone(); }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    ScriptedEditor editor;
    MemoryClipboard clipboard;
    CommandRecorder frame;
    WarningLog log;
    Project project{prompter, editor, clipboard, frame, log};
};

} // namespace rvf::test
