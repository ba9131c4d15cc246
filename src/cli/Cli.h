#pragma once
// rvfutil: the command-line face of the program's core, for scripts, CI and
// people without a desktop.

#include <QStringList>

namespace rvf::cli {

// Exit statuses shared by every command.
enum ExitCode : int {
    ExitOk = 0,
    ExitCheckFailed = 1, // the work was done but the check failed
    ExitBadInput = 2,    // bad usage, or an input that could not be read
};

// Runs the command named by arguments[1] (arguments[0] is the program).
int run(const QStringList &arguments);

} // namespace rvf::cli
