/*
 * Reads the show value from the process's start-up information, where wShowWindow holds one only
 * under STARTF_USESHOWWINDOW.
 */
#include <windows.h>

#include "app/show_state.h"

namespace brassmill {

int startupShowState() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0) {
        return kShowDefault;
    }
    return startup.wShowWindow;
}

}  // namespace brassmill
