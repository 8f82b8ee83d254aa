#pragma once

// A stop asked of the driver by the user (Ctrl+C, or a signal to end) ends the compilers it
// waits for, so the driver can still print what they said and exit on its own terms.
#include "compile/platform/console_runner.h"

namespace brassmill {

// From now on a stop request cancels `control` instead of ending this program at once; a
// second stop request ends the program at once, as it would have without this.
void cancelOnStopRequest(RunControl& control);

// 0 while no stop was requested; else the exit status to end with: 128 plus the signal's
// number on POSIX (130 for SIGINT, 143 for SIGTERM), 130 on Windows.
int stopRequestStatus();

}  // namespace brassmill
