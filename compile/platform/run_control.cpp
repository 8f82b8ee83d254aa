#include <thread>

#include "compile/platform/console_runner.h"

namespace brassmill {

void RunControl::cancel() noexcept {
    cancelled_.store(true);
    // Counted before the child is read, so detach() waits for this call once it has read one.
    cancelsUsingChild_.fetch_add(1);
    if (const std::intptr_t child = child_.load(); child != 0) {
        endChild(child);
    }
    cancelsUsingChild_.fetch_sub(1);
}

bool RunControl::attach(std::intptr_t child) noexcept {
    child_.store(child);
    return !cancelled_.load();
}

void RunControl::detach() noexcept {
    child_.store(0);
    // Only a cancel() on another thread can be in the middle here: one in a signal handler on
    // this thread has finished before we go on.
    while (cancelsUsingChild_.load() != 0) {
        std::this_thread::yield();
    }
}

}  // namespace brassmill
