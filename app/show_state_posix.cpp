#include "app/show_state.h"

namespace brassmill {

// A POSIX process carries no show state; the window shows normally.
int startupShowState() {
    return kShowDefault;
}

}  // namespace brassmill
