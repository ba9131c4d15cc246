// The main of the tests that talk to the simulated receiver: an event loop
// for the signals, and the simulator's port the only one there is.

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // The machine's own serial ports are no business of these tests: the
    // simulator's port is the only one, or none. The receiver may answer
    // late on a loaded machine under sanitizers; its time-outs are doubled
    // unless the caller set them.
    qputenv("RVF_SYSTEM_PORTS", "");
    if (!qEnvironmentVariableIsSet("RVF_LINK_TIMEOUT_SCALE"))
        qputenv("RVF_LINK_TIMEOUT_SCALE", "2");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
