#include "compile/platform/console_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "compile/console_lines.h"
#include "compile/platform/unique_fd_posix.h"

extern char** environ;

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

// A posix_spawn file-actions or attributes object: made by its init function, ended by its
// destroy function.
template <typename Object, int (*init)(Object*), int (*destroy)(Object*)>
class SpawnObject {
public:
    SpawnObject() { ok_ = init(&object_) == 0; }
    ~SpawnObject() {
        if (ok_) {
            destroy(&object_);
        }
    }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;

    bool ok() const { return ok_; }
    Object* get() { return &object_; }

private:
    Object object_;
    bool ok_ = false;
};

using SpawnFileActions = SpawnObject<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init,
                                     ::posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;

// Waits for a started child on every path, so no call leaves a zombie behind, and lets a
// RunControl end it until then.
// Declared before the pipes: if collecting throws, the pipes close first and the child ends.
class ChildProcess {
public:
    explicit ChildProcess(RunControl* control) : control_(control) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { waitForEnd(); }

    pid_t* pidSlot() { return &pid_; }
    void started() {
        running_ = true;
        if (control_ != nullptr && !control_->attach(pid_)) {
            ::kill(pid_, SIGKILL);  // cancelled while it was being started
        }
    }

    // How the child ended; an abnormal end when it cannot be told.
    ChildExit waitForEnd() {
        if (!running_) {
            return {};
        }
        running_ = false;
        if (control_ != nullptr) {
            control_->detach();  // before the id can go to another process
        }
        int status = 0;
        pid_t reaped = -1;
        while ((reaped = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        // ECHILD (someone else reaped it, or SIGCHLD is ignored) also means it has ended.
        if (reaped == pid_ && WIFEXITED(status)) {
            return {true, WEXITSTATUS(status)};
        }
        if (reaped == pid_ && WIFSIGNALED(status)) {
            return {false, WTERMSIG(status)};
        }
        return {};
    }

private:
    RunControl* control_;
    pid_t pid_ = -1;
    bool running_ = false;
};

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

// Reads both pipes until each has ended, draining standard error while standard output is
// read so a child never blocks on a full error pipe.
void collectOutput(UniqueFd& outRead, UniqueFd& errRead, ConsoleLineSplitter& splitter) {
    const auto keepOutput = [&splitter](const char* bytes, std::size_t count) {
        splitter.feed(bytes, count);
    };
    const auto discard = [](const char*, std::size_t) {};

    while (outRead || errRead) {
        pollfd watched[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Cannot wait on the pipes any more: give up reading (the child then sees a broken
            // pipe instead of blocking for ever) and keep what was read.
            outRead.reset();
            errRead.reset();
            return;
        }
        if (watched[0].revents != 0 &&
            readAvailable(outRead.get(), keepOutput) == ReadResult::Ended) {
            outRead.reset();
        }
        if (watched[1].revents != 0 && readAvailable(errRead.get(), discard) == ReadResult::Ended) {
            errRead.reset();
        }
    }
}

}  // namespace

bool GetConsoleOutput(const ConsoleCommand& command, const ConsoleLineSink& sink, ChildExit* exit) {
    if (command.program.empty() || (command.control != nullptr && command.control->cancelled())) {
        return false;
    }
    // posix_spawn takes the strings as not const; it changes none of them.
    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    ChildProcess child(command.control);
    Pipe out;
    Pipe err;
    if (!makePipe(out) || !makePipe(err)) {
        return false;
    }

    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) {
        return false;
    }
    // No standard input, the two pipes as output and error, and nothing else of ours.
    if (::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_adddup2(actions.get(), out.writeEnd.get(), 1) != 0 ||
        ::posix_spawn_file_actions_adddup2(actions.get(), err.writeEnd.get(), 2) != 0 ||
        ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0) {
        return false;
    }
    // A folder that cannot be entered fails the start, as a missing program does.
    if (!command.workingFolder.empty() &&
        ::posix_spawn_file_actions_addchdir_np(actions.get(), command.workingFolder.c_str()) != 0) {
        return false;
    }
    // The child starts as from a shell: no blocked signals, and a broken pipe ends it as usual
    // even if this process ignores SIGPIPE.
    sigset_t noSignals;
    sigset_t defaultSignals;
    sigemptyset(&noSignals);
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    if (::posix_spawnattr_setsigmask(attributes.get(), &noSignals) != 0 ||
        ::posix_spawnattr_setsigdefault(attributes.get(), &defaultSignals) != 0 ||
        ::posix_spawnattr_setflags(attributes.get(),
                                   POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0) {
        return false;
    }

    // glibc reports a failed exec (no such program, not executable) as this call's result.
    if (::posix_spawnp(child.pidSlot(), argv[0], actions.get(), attributes.get(), argv.data(),
                       environ) != 0) {
        return false;
    }
    child.started();

    // Only the child holds the write ends now, so each pipe ends when the child has ended.
    out.writeEnd.reset();
    err.writeEnd.reset();

    ConsoleLineSplitter splitter(sink);
    collectOutput(out.readEnd, err.readEnd, splitter);
    splitter.finish();
    const ChildExit ended = child.waitForEnd();
    if (exit != nullptr) {
        *exit = ended;
    }
    return true;
}

void RunControl::endChild(std::intptr_t child) noexcept {
    ::kill(static_cast<pid_t>(child), SIGKILL);
}

}  // namespace brassmill
