#include "compile/platform/run_watcher_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace brassmill {
namespace {

// What the watcher tells us, one record a write (so each arrives whole).
enum NoticeKind : int { kStarted = 1, kNotStarted = 2, kEnded = 3 };
struct Notice {
    int kind = 0;
    int value = 0;  // kStarted: the program's id; kNotStarted: the error; kEnded: normal or not
    int code = 0;   // kEnded: the exit status or the signal
};

// Everything below up to RunWatcher runs in the watcher, the child of a fork() of a process that
// may run other threads: only calls that are safe there (no allocation, no lock).

void tell(int fd, Notice notice) {
    while (::write(fd, &notice, sizeof notice) < 0 && errno == EINTR) {
    }
}

// Only there to wake ppoll(): SIGCHLD left at its default would be discarded.
void wakeOnChildEnd(int) {}

// Closes every descriptor but the four kept.
void closeAllBut(int (&kept)[4]) {
    for (int i = 1; i < 4; ++i) {  // sorted first; four values need no more than this
        for (int j = i; j > 0 && kept[j - 1] > kept[j]; --j) {
            const int swapped = kept[j];
            kept[j] = kept[j - 1];
            kept[j - 1] = swapped;
        }
    }
    unsigned from = 0;
    for (const int fd : kept) {
        if (fd > static_cast<int>(from)) {
            ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
        }
        from = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(from, ~0U, 0);
}

// Our signal handlers are no business of the watcher's (a stop request would run them here);
// SIGCHLD only wakes it, and is let through only while it waits.
void takeSignalsAsWatcher() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &byDefault, nullptr);
    }
    struct sigaction wake {};
    wake.sa_handler = wakeOnChildEnd;
    ::sigaction(SIGCHLD, &wake, nullptr);
    // A notice to a runner that is gone must not end the watcher before its work is done.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    sigset_t onlyChildEnd;
    sigemptyset(&onlyChildEnd);
    sigaddset(&onlyChildEnd, SIGCHLD);
    ::sigprocmask(SIG_SETMASK, &onlyChildEnd, nullptr);
}

// Waits until `lifeline` reads (a byte: end now; its end: we closed it or are gone), telling
// meanwhile when the program ends by itself. The program is not reaped, so its id, and that of
// its process group, stays its own. True when it had ended by itself.
bool awaitEndOfRun(int lifeline, int notices, pid_t program) {
    sigset_t waking;
    sigemptyset(&waking);
    bool ended = false;
    for (;;) {
        siginfo_t info{};
        if (!ended &&
            ::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == program) {
            ended = true;
            tell(notices, {kEnded, info.si_code == CLD_EXITED, info.si_status});
        }
        pollfd watched{lifeline, POLLIN, 0};
        if (::ppoll(&watched, 1, nullptr, &waking) > 0) {
            return ended;
        }
    }
}

// Kills every child of the watcher: the program and whatever was left behind and came to the
// watcher as the subreaper. False when they cannot be listed.
bool killChildren() {
    const int list = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (list < 0) {
        return false;
    }
    char buffer[256];
    long pid = 0;
    for (ssize_t got; (got = ::read(list, buffer, sizeof buffer)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] >= '0' && buffer[i] <= '9') {
                pid = pid * 10 + (buffer[i] - '0');
            } else if (pid > 0) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                pid = 0;
            }
        }
    }
    if (pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    ::close(list);
    return true;
}

// Ends the program's process group, then, round by round, every child the watcher has, until
// none is left: killing one hands its own children to the watcher. Tells how the program ended,
// unless `told` already.
void endEverything(int notices, pid_t program, bool told) {
    ::kill(-program, SIGKILL);
    const bool listed = killChildren();
    for (;;) {
        int status = 0;
        // Without a list of them, only what has ended is reaped: waiting could be for ever.
        const pid_t reaped = ::waitpid(-1, &status, listed ? 0 : WNOHANG);
        if (reaped < 0 && errno == EINTR) {
            continue;
        }
        if (reaped <= 0) {
            return;  // none left
        }
        if (reaped == program && !told) {
            told = true;
            tell(notices, {kEnded, WIFEXITED(status),
                           WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)});
        }
        if (listed) {
            killChildren();
        }
    }
}

bool sameFile(const struct stat& before, const struct stat& now) {
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino &&
           before.st_size == now.st_size && before.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
           before.st_ctim.tv_sec == now.st_ctim.tv_sec &&
           before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

// Removes what the program wrote during the run; a file it did not touch stays.
void removeChangedOutputs(const std::vector<GuardedOutput>& outputs) {
    for (const GuardedOutput& output : outputs) {
        struct stat now {};
        if (::stat(output.path.c_str(), &now) == 0 &&
            (!output.existed || !sameFile(output.before, now))) {
            ::unlink(output.path.c_str());
        }
    }
}

// The watcher's whole life. It leads a process group of its own, so that a Ctrl+C at the
// terminal, which reaches our group, reaches neither it nor the program.
[[noreturn]] void watchRun(const WatchedStart& what, int lifeline, int notices) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "brassmill-watch");  // not taken for a second driver in a process list
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    takeSignalsAsWatcher();
    int kept[4] = {lifeline, notices, what.outputWriteEnds[0], what.outputWriteEnds[1]};
    closeAllBut(kept);
    pid_t program = -1;
    // glibc reports a failed exec (no such program, not executable) as this call's result.
    const int error =
        ::posix_spawnp(&program, what.program, what.actions, what.attributes, what.argv, environ);
    // Only the program holds the output pipes' write ends now, so they end with it.
    ::close(what.outputWriteEnds[0]);
    ::close(what.outputWriteEnds[1]);
    if (error != 0) {
        tell(notices, {kNotStarted, error, 0});
        ::_exit(0);
    }
    tell(notices, {kStarted, program, 0});
    const bool endedByItself = awaitEndOfRun(lifeline, notices, program);
    endEverything(notices, program, endedByItself);
    if (!endedByItself) {
        removeChangedOutputs(what.outputs);
    }
    ::_exit(0);
}

}  // namespace

std::vector<GuardedOutput> guardOutputs(const std::vector<std::string>& paths) {
    std::vector<GuardedOutput> outputs;
    outputs.reserve(paths.size());
    for (const std::string& path : paths) {
        GuardedOutput& output = outputs.emplace_back();
        output.path = path;
        output.existed = ::stat(path.c_str(), &output.before) == 0;
    }
    return outputs;
}

int RunWatcher::start(const WatchedStart& what) {
    int lifeline[2];
    int notices[2];
    // A socket pair rather than a pipe: a cancel after the watcher has gone must not raise SIGPIPE
    // here, and only a socket can be written to without it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, lifeline) != 0) {
        return errno;
    }
    UniqueFd lifelineRead(lifeline[0]);
    lifeline_.reset(lifeline[1]);
    if (::pipe2(notices, O_CLOEXEC) != 0) {
        const int error = errno;
        lifeline_.reset();
        return error;
    }
    UniqueFd noticesWrite(notices[1]);
    notices_.reset(notices[0]);

    // Every signal blocked across fork(), so none of our handlers can run in the watcher before
    // it has set them back.
    sigset_t all;
    sigset_t ours;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &ours);
    const pid_t pid = ::fork();
    if (pid == 0) {
        watchRun(what, lifelineRead.get(), noticesWrite.get());
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &ours, nullptr);
    if (pid < 0) {
        lifeline_.reset();
        notices_.reset();
        return forkError;
    }
    watcher_ = pid;
    noticesWrite.reset();  // so that the notices end when the watcher does
    Notice first;
    ssize_t got = 0;
    while ((got = ::read(notices_.get(), &first, sizeof first)) < 0 && errno == EINTR) {
    }
    if (got == sizeof first && first.kind == kStarted) {
        return 0;
    }
    end();
    return got == sizeof first && first.kind == kNotStarted ? first.value : ECHILD;
}

void RunWatcher::endRun(int lifeline) noexcept {
    const char endNow = 0;
    // Maybe in a signal handler and more than once, maybe after the watcher has gone: it never
    // blocks, nor raises SIGPIPE.
    [[maybe_unused]] const ssize_t ignored =
        ::send(lifeline, &endNow, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool RunWatcher::programEnded(ChildExit& exit) {
    Notice notice;
    ssize_t got = 0;
    while ((got = ::read(notices_.get(), &notice, sizeof notice)) < 0 && errno == EINTR) {
    }
    if (got != sizeof notice) {
        exit = {};  // the watcher is gone: how the program ended cannot be told
        return true;
    }
    exit = {notice.value != 0, notice.code};
    return notice.kind == kEnded;
}

void RunWatcher::end() {
    if (watcher_ < 0) {
        return;
    }
    lifeline_.reset();
    while (::waitpid(watcher_, nullptr, 0) < 0 && errno == EINTR) {
    }
    watcher_ = -1;
    notices_.reset();
}

}  // namespace brassmill
