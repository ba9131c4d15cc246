#pragma once
// The program's start and end around the main window: one running copy per
// user, the project named on the command line, and on request pictures of
// the window for the documentation.

#include <QStringList>
#include <optional>

class QApplication;

namespace rvf {

// The program's name, version and desktop entry, for the application object.
void setProgramIdentity();

// "--help" and "--version" are answered on standard output before any window
// system is asked for, so that they work in scripts and without a display.
// Returns the exit code when the command line asked only that, nullopt when
// the program is to start.
std::optional<int> answerInformationRequest(int argc, char *argv[]);

// Runs the program; returns its exit code. `arguments` is the whole command
// line (the program's name first): an optional project file, and
// "--screenshots DIR" to save pictures of the window into DIR and end.
int runDesktop(QApplication &app, const QStringList &arguments);

} // namespace rvf
