// What the file services do alike on every platform, on top of the platform's own.
#include "compile/platform/file_services.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "compile/user_error.h"

namespace brassmill {

void writeFileWhole(const std::string& path, std::string_view bytes) {
    if (const auto failure = replaceFileWhole(path, bytes)) {
        if (failure->stoppedShort) {
            throw UserError("Stream write error");
        }
        throw UserError("Cannot create file \"" + absolutePath(path) + "\". " + failure->reason);
    }
}

LockWaitEnd waitForLock(const std::function<LockAttempt()>& attempt, const LockWaiting& waiting) {
    using Clock = std::chrono::steady_clock;
    // A store holds the lock for a few milliseconds: the first tries come soon after.
    constexpr std::chrono::milliseconds kFirstPause(1);
    constexpr std::chrono::milliseconds kLongestPause(10);
    constexpr std::chrono::seconds kLongWait(1);
    const Clock::time_point start = Clock::now();
    bool told = false;
    for (auto pause = kFirstPause;; pause = std::min(pause * 2, kLongestPause)) {
        switch (attempt()) {
            case LockAttempt::Taken:
                return LockWaitEnd::Taken;
            case LockAttempt::Failed:
                return LockWaitEnd::Failed;
            case LockAttempt::Busy:
                break;
        }
        if (waiting.stopRequested && waiting.stopRequested()) {
            return LockWaitEnd::Stopped;
        }
        if (!told && waiting.waitingLong && Clock::now() - start >= kLongWait) {
            told = true;
            waiting.waitingLong();
        }
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace brassmill
