#include <signal.h>

#include "driver/stop_request.h"

namespace brassmill {
namespace {

RunControl* stoppedControl = nullptr;
volatile sig_atomic_t stopSignal = 0;

void handleStopSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void onStopSignal(int signal) {
    // Should the first stop take long, a second one ends the program at once; its compilers
    // end with it all the same.
    handleStopSignals(SIG_DFL);
    stopSignal = signal;
    stoppedControl->cancel();  // async-signal-safe: sigaction(), atomics and kill()
}

}  // namespace

void cancelOnStopRequest(RunControl& control) {
    stoppedControl = &control;
    handleStopSignals(onStopSignal);
}

int stopRequestStatus() {
    return stopSignal == 0 ? 0 : 128 + stopSignal;
}

}  // namespace brassmill
