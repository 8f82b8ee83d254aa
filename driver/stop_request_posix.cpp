#include <signal.h>

#include "driver/stop_request.h"

namespace brassmill {
namespace {

RunControl* stoppedControl = nullptr;
volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) {
    stopSignal = signal;
    stoppedControl->cancel();  // async-signal-safe: atomics and kill()
}

}  // namespace

void cancelOnStopRequest(RunControl& control) {
    stoppedControl = &control;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int stopRequestStatus() {
    return stopSignal == 0 ? 0 : 128 + stopSignal;
}

}  // namespace brassmill
