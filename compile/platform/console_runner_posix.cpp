#include "compile/platform/console_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "compile/platform/run_watcher_posix.h"
#include "compile/platform/start_failure_posix.h"
#include "compile/platform/unique_fd_posix.h"
#include "compile/text/console_lines.h"

namespace brassmill {
namespace {

struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Our read end does not block, so one poll() loop can serve both pipes; the child's write end
// stays blocking, as a program expects of its standard output.
bool makePipe(Pipe& pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    pipe.readEnd.reset(ends[0]);
    pipe.writeEnd.reset(ends[1]);
    return setNonBlocking(pipe.readEnd.get());
}

// Reads at most 255 bytes a time, as the runner always has; the buffer keeps one spare byte.
constexpr std::size_t kReadSize = 255;
// Per wake-up, at most this many reads from one pipe (about a pipe buffer), so a child that
// keeps one pipe full cannot starve the other.
constexpr int kReadsPerWake = 256;

enum class ReadResult { MoreLater, Ended };

// Reads what is there now from a non-blocking pipe; the end of output and any read failure
// both end the pipe.
template <typename Sink>
ReadResult readAvailable(int fd, Sink&& sink) {
    char buffer[kReadSize + 1];
    for (int reads = 0; reads < kReadsPerWake; ++reads) {
        const ssize_t count = ::read(fd, buffer, kReadSize);
        if (count > 0) {
            sink(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return ReadResult::MoreLater;
        }
        return ReadResult::Ended;
    }
    return ReadResult::MoreLater;
}

// How long the output is still taken once the program has ended: what it left running may hold
// the pipes open, and is then ended with what it has not written yet.
constexpr std::chrono::milliseconds kOutputGraceAfterEnd{200};

// A started program's run, known to the RunControl while it lasts. Declared before the pipes:
// if collecting throws, the run is ended (and an output the program was writing removed) and
// the pipes close.
class ControlledRun {
public:
    explicit ControlledRun(RunControl* control) : control_(control) {}
    ControlledRun(const ControlledRun&) = delete;
    ControlledRun& operator=(const ControlledRun&) = delete;
    ~ControlledRun() { release(); }

    RunWatcher& watcher() { return watcher_; }

    // The control's cancel reaches the run from now on (the lifeline's number plus one: a
    // control takes 0 for none, and our standard input may be closed).
    void started() {
        if (control_ != nullptr && !control_->attach(watcher_.lifeline() + 1, slot_)) {
            watcher_.endNow();  // cancelled while it was being started
        }
    }

    // The control forgets the run before its lifeline closes, then the run is ended.
    void release() {
        if (control_ != nullptr) {
            control_->detach(slot_);
            control_ = nullptr;
        }
        watcher_.end();
    }

private:
    RunControl* control_;
    RunWatcher watcher_;
    std::size_t slot_ = 0;
};

// Reads both pipes until each has ended, draining standard error while standard output is read
// so a program never blocks on a full error pipe, and no longer than the grace time after the
// program has ended. How the program ended, once it has.
ChildExit collectOutput(UniqueFd& outRead, UniqueFd& errRead, RunWatcher& watcher,
                        ConsoleLineSplitter& splitter) {
    const auto keepOutput = [&splitter](const char* bytes, std::size_t count) {
        splitter.feed(bytes, count);
    };
    const auto discard = [](const char*, std::size_t) {};
    using Clock = std::chrono::steady_clock;
    std::optional<ChildExit> ended;
    Clock::time_point readUntil;
    while (outRead || errRead) {
        int timeout = -1;
        if (ended) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(readUntil - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd watched[3] = {{outRead.get(), POLLIN, 0},
                             {errRead.get(), POLLIN, 0},
                             {ended ? -1 : watcher.endNotice(), POLLIN, 0}};
        const int ready = ::poll(watched, 3, timeout);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Cannot wait on the pipes any more: give up reading (the program then sees a broken
        // pipe instead of blocking for ever) and keep what was read.
        if (ready < 0) {
            break;
        }
        if (watched[0].revents != 0 &&
            readAvailable(outRead.get(), keepOutput) == ReadResult::Ended) {
            outRead.reset();
        }
        if (watched[1].revents != 0 && readAvailable(errRead.get(), discard) == ReadResult::Ended) {
            errRead.reset();
        }
        if (ChildExit exit; watched[2].revents != 0 && watcher.programEnded(exit)) {
            ended = exit;
            readUntil = Clock::now() + kOutputGraceAfterEnd;
        }
    }
    outRead.reset();
    errRead.reset();
    // The pipes may end before the program does (it closed them): its end is still waited for.
    ChildExit exit;
    while (!ended && !watcher.programEnded(exit)) {
    }
    return ended.value_or(exit);
}
}  // namespace

bool GetConsoleOutput(const ConsoleCommand& command, const ConsoleLineSink& sink, ChildExit* exit,
                      std::string* whyNotStarted) {
    if (command.control != nullptr && command.control->cancelled()) {
        return false;
    }
    const auto notStarted = [&](int error) {
        if (whyNotStarted != nullptr) {
            *whyNotStarted = notStartedReason(command.program, error);
        }
        return false;
    };
    if (command.program.empty()) {
        return notStarted(ENOENT);
    }
    ControlledRun run(command.control);
    Pipe out;
    Pipe err;
    if (!makePipe(out) || !makePipe(err)) {
        return notStarted(errno);
    }
    const WatchedStart what{command.program,
                            command.arguments,
                            command.workingFolder,
                            {out.writeEnd.get(), err.writeEnd.get()},
                            command.outputFiles};
    if (const int error = run.watcher().start(what); error != 0) {
        return notStarted(error);
    }
    run.started();
    // Only the program holds the write ends now, so each pipe ends when it and what it started
    // have ended.
    out.writeEnd.reset();
    err.writeEnd.reset();

    ConsoleLineSplitter splitter(sink);
    const ChildExit ended = collectOutput(out.readEnd, err.readEnd, run.watcher(), splitter);
    splitter.finish();
    run.release();
    if (exit != nullptr) {
        *exit = ended;
    }
    return true;
}

void prepareConsoleRuns() {
    RunWatcher::prepare();
}

void endPreparedConsoleRuns() {
    RunWatcher::endWaiting();
}

void RunControl::endChild(std::intptr_t child) noexcept {
    RunWatcher::endRun(static_cast<int>(child - 1));  // see ControlledRun::started
}

}  // namespace brassmill
