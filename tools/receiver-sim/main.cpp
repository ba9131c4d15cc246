// rvf-receiver-sim: a simulated receiver on a pseudo-terminal, for tests,
// demos and benchmarks of RVF Utility.

#include "Options.h"
#include "Simulator.h"

#include <csignal>
#include <cstdio>
#include <iostream>

#include <signal.h>
#include <sys/prctl.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int)
{
    stopRequested = 1;
}

} // namespace

int main(int argc, char **argv)
{
    sim::Options options;
    std::string error;
    switch (sim::parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    case sim::ParseOutcome::Help:
        std::cout << sim::usageText();
        return 0;
    case sim::ParseOutcome::Error:
        std::cerr << "rvf-receiver-sim: " << error << " (see --help)\n";
        return 2;
    case sim::ParseOutcome::Run:
        break;
    }

    // The stop signals are held back except while the loop waits, so that a
    // stop always ends the loop at a clean point and everything is released.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);

    // A paced line wakes this process when the next byte is due; the timers'
    // default slack (50 microseconds) would let each such wake come late and
    // so slow the line below its rate.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    sim::Simulator simulator(std::move(options));
    if (!simulator.open(error)) {
        std::cerr << "rvf-receiver-sim: " << error << "\n";
        return 1;
    }
    std::cout << simulator.devicePath() << std::endl;
    const int status = simulator.run(stopRequested, waitMask);
    std::cout << "sent " << simulator.sentOutput() << " sentences of its own output and " << simulator.sentAnswers()
              << " answers" << std::endl;
    return status;
}
