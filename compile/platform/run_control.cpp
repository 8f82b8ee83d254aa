#include <thread>

#include "compile/platform/console_runner.h"

namespace brassmill {

RunControl::RunControl(std::size_t calls)
    : calls_(calls), children_(std::make_unique<std::atomic<std::intptr_t>[]>(calls)) {
    for (std::size_t slot = 0; slot < calls_; ++slot) {
        children_[slot].store(0);
    }
}

void RunControl::cancel() noexcept {
    cancelled_.store(true);
    // Counted before the children are read, so detach() waits for this call once it has read one.
    cancelsUsingChild_.fetch_add(1);
    for (std::size_t slot = 0; slot < calls_; ++slot) {
        if (const std::intptr_t child = children_[slot].load(); child != 0) {
            endChild(child);
        }
    }
    cancelsUsingChild_.fetch_sub(1);
}

bool RunControl::attach(std::intptr_t child, std::size_t& slot) noexcept {
    for (slot = 0; slot < calls_; ++slot) {
        std::intptr_t free = 0;
        if (children_[slot].compare_exchange_strong(free, child)) {
            return !cancelled_.load();
        }
    }
    return false;
}

void RunControl::detach(std::size_t slot) noexcept {
    if (slot >= calls_) {
        return;  // attach() found no room
    }
    children_[slot].store(0);
    // Only a cancel() on another thread can be in the middle here: one in a signal handler on
    // this thread has finished before we go on.
    while (cancelsUsingChild_.load() != 0) {
        std::this_thread::yield();
    }
}

}  // namespace brassmill
