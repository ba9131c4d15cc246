#pragma once
// Waiting in a test for a state that arrives by signals: events are served
// in short loops until the condition holds. Tests wait for states, never for
// a time.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace rvf::test {

// False when `condition` does not hold within the deadline.
inline bool waitFor(const std::function<bool()> &condition, int deadlineMs = 60000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > deadlineMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace rvf::test
