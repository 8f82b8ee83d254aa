#include <atomic>

#include "compile/platform/windows_api_win32.h"
#include "driver/stop_request.h"

namespace brassmill {
namespace {

RunControl* stoppedControl = nullptr;
std::atomic<int> stopStatus{0};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (stopStatus.exchange(130) != 0) {
        return FALSE;  // a second stop: the system's handler ends the program at once
    }
    stoppedControl->cancel();
    return TRUE;
}

}  // namespace

void cancelOnStopRequest(RunControl& control) {
    stoppedControl = &control;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int stopRequestStatus() {
    return stopStatus.load();
}

}  // namespace brassmill
