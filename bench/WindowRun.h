#pragma once
// What a benchmark that opens windows sets up before its QApplication: the
// user's settings are never read or written (a folder of the run's own), and
// without a display asked for, windows are drawn offscreen.

#include <QTemporaryDir>
#include <QtGlobal>

namespace rvf::bench {

class WindowRun {
public:
    WindowRun()
    {
        qputenv("XDG_CONFIG_HOME", settings_.path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }

private:
    QTemporaryDir settings_;
};

} // namespace rvf::bench
