#pragma once
// The program's start and end around the main window: one running copy per
// user, the project named on the command line, and on request pictures of
// the window for the documentation.

#include <QStringList>

class QApplication;

namespace rvf {

// Runs the program; returns its exit code. Arguments: an optional project
// file, and "--screenshots DIR" to save pictures of the window into DIR and
// end.
int runDesktop(QApplication &app, const QStringList &arguments);

} // namespace rvf
