/*
 * Maps the platform's show value to a window state; the switch's default also takes kShowDefault,
 * so 10 gives Normal.
 */
#include "app/show_state.h"

namespace brassmill {

StartupWindowState startupWindowState(int showState) {
    switch (showState) {
        case kShowMaximized:
            return StartupWindowState::Maximized;
        case kShowMinNoActive:
            return StartupWindowState::Minimized;
        default:
            return StartupWindowState::Normal;
    }
}

}  // namespace brassmill
