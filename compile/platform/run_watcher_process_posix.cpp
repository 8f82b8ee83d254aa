// The life of a run watcher (compile/platform/run_watcher_posix.h): the child of a fork() of a
// process that may run other threads, so it makes only calls that are safe there (no
// allocation, no lock).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "compile/platform/run_watcher_protocol_posix.h"

extern char** environ;

namespace brassmill::run_watcher {
namespace {

// A request as the watcher holds it.
struct HeldRequest {
    char strings[kMostRequestBytes];
    char* pointers[kMostStrings + 2];  // the arguments, a null, the environment, a null
    char** environment;
    char* outputs[kMostOutputs];
    std::uint32_t outputCount;
    bool existed[kMostOutputs];
    struct stat before[kMostOutputs];
};
HeldRequest held;  // in the watcher only; untouched, it costs our process nothing

void tell(Notice notice) {
    while (::write(kNotices, &notice, sizeof notice) < 0 && errno == EINTR) {
    }
}

// Reads exactly `size` bytes; false when the lifeline ended (we are gone) or failed.
bool readWhole(void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = ::read(kLifeline, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Only there to wake ppoll(): SIGCHLD left at its default would be discarded.
void wakeOnChildEnd(int) {}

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

// Moves the two ends of ours to their fixed numbers and closes every other descriptor.
bool keepOnlyOurEnds(int lifeline, int notices) {
    const int lifelineAbove = ::fcntl(lifeline, F_DUPFD, 16);
    const int noticesAbove = ::fcntl(notices, F_DUPFD, 16);
    if (lifelineAbove < 0 || noticesAbove < 0 || ::dup2(lifelineAbove, kLifeline) < 0 ||
        ::dup2(noticesAbove, kNotices) < 0) {
        return false;
    }
    ::close_range(0, kLifeline - 1, 0);
    ::close_range(kNotices + 1, ~0U, 0);
    return true;
}

// Puts the descriptors handed over at their fixed numbers; false unless there were three.
bool placeHanded(const msghdr& message) {
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS ||
        header->cmsg_len != CMSG_LEN(kHanded * sizeof(int))) {
        return false;
    }
    int handed[kHanded];
    std::memcpy(handed, CMSG_DATA(header), sizeof handed);
    int above[kHanded];
    for (int i = 0; i < kHanded; ++i) {
        above[i] = ::fcntl(handed[i], F_DUPFD, 16);
        ::close(handed[i]);
    }
    bool placed = true;
    for (int i = 0; i < kHanded; ++i) {
        placed = above[i] >= 0 && ::dup2(above[i], kOutput + i) >= 0 && placed;
        ::close(above[i]);
    }
    return placed;
}

// Points `count` pointers from `at` at the strings from `from` on; where the strings end.
char* pointAtStrings(char* from, const char* end, char** at, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const void* nul =
            from < end ? std::memchr(from, '\0', static_cast<std::size_t>(end - from)) : nullptr;
        if (nul == nullptr) {
            return nullptr;
        }
        at[i] = from;
        from = static_cast<char*>(const_cast<void*>(nul)) + 1;
    }
    return from;
}

enum class Taken { Request, Broken, Gone };

// Takes the next run's request: its strings into `held`, its descriptors to their numbers.
Taken takeRequest() {
    RunRequest request;
    alignas(cmsghdr) char control[CMSG_SPACE(kHanded * sizeof(int))];
    iovec part{&request, sizeof request};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    while ((got = ::recvmsg(kLifeline, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (got <= 0) {
        return Taken::Gone;
    }
    const bool placed = placeHanded(message);
    if (!readWhole(reinterpret_cast<char*>(&request) + got,
                   sizeof request - static_cast<std::size_t>(got))) {
        return Taken::Gone;
    }
    const std::uint64_t pointers = std::uint64_t{request.arguments} + request.environment + 2;
    if (request.check != kRequestCheck || request.bytes > kMostRequestBytes ||
        pointers > kMostStrings + 2 || request.outputs > kMostOutputs || request.arguments == 0) {
        return Taken::Gone;  // not our words: nothing more can be trusted on this line
    }
    if (!readWhole(held.strings, request.bytes)) {
        return Taken::Gone;
    }
    const char* end = held.strings + request.bytes;
    char* next = pointAtStrings(held.strings, end, held.pointers, request.arguments);
    held.pointers[request.arguments] = nullptr;
    held.environment = held.pointers + request.arguments + 1;
    next = next ? pointAtStrings(next, end, held.environment, request.environment) : nullptr;
    held.environment[request.environment] = nullptr;
    next = next ? pointAtStrings(next, end, held.outputs, request.outputs) : nullptr;
    held.outputCount = next ? request.outputs : 0;
    return placed && next ? Taken::Request : Taken::Broken;
}

// Waits until the lifeline reads: a word from us (end now, or the run is over) or its end (we
// are gone); meanwhile tells when the program ends by itself. The program is not reaped, so its
// id, and that of its process group, stays its own.
struct RunEnd {
    bool endedByItself = false;
    bool over = false;  // we said the run is over
    bool gone = false;  // we are gone
};
// Reads our next word on the lifeline into `end`; false when interrupted before it came.
bool takeWord(RunEnd& end) {
    char word = kEndNow;
    const ssize_t got = ::read(kLifeline, &word, 1);
    if (got < 0 && errno == EINTR) {
        return false;
    }
    end.gone = got <= 0;
    end.over = got == 1 && word == kRunOver;
    return true;
}

RunEnd awaitEndOfRun(pid_t program) {
    sigset_t waking;
    sigemptyset(&waking);
    RunEnd end;
    for (;;) {
        siginfo_t info{};
        if (!end.endedByItself &&
            ::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == program) {
            end.endedByItself = true;
            tell({kEnded, info.si_code == CLD_EXITED, info.si_status});
        }
        pollfd watched{kLifeline, POLLIN, 0};
        if (::ppoll(&watched, 1, nullptr, &waking) > 0 && takeWord(end)) {
            return end;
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
void endEverything(pid_t program, bool told) {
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
            tell({kEnded, WIFEXITED(status),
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

// The output files as they stand before the program starts.
void guardOutputs() {
    for (std::uint32_t i = 0; i < held.outputCount; ++i) {
        held.existed[i] = ::stat(held.outputs[i], &held.before[i]) == 0;
    }
}

// Removes what the program wrote during the run; a file it did not touch stays.
void removeChangedOutputs() {
    for (std::uint32_t i = 0; i < held.outputCount; ++i) {
        struct stat now {};
        if (::stat(held.outputs[i], &now) == 0 &&
            (!held.existed[i] || !sameFile(held.before[i], now))) {
            ::unlink(held.outputs[i]);
        }
    }
}

// Starts the program the request names, in its folder and with its environment (also for the
// look-up of a bare name on its PATH); its id, or the error.
int startProgram(const StartRules& rules, pid_t& program) {
    int error = 0;
    // A folder that cannot be entered fails the start, as a missing program does.
    if (::fchdir(kFolder) != 0) {
        error = errno;
    } else {
        environ = held.environment;
        // glibc reports a failed exec (no such program, not executable) as this call's result.
        error = ::posix_spawnp(&program, held.pointers[0], &rules.actions, &rules.attributes,
                               held.pointers, held.environment);
    }
    // Nothing of the run's stays open here: only the program holds the pipes' write ends now,
    // so they end with it, and no folder is kept busy.
    ::close_range(kOutput, kFolder, 0);
    [[maybe_unused]] const int back = ::chdir("/");
    return error;
}

}  // namespace

// The watcher's whole life. It leads a process group of its own, so that a Ctrl+C at the
// terminal, which reaches our group, reaches neither it nor the program.
[[noreturn]] void watchRuns(const StartRules& rules, int lifeline, int notices) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "brassmill-watch");  // not taken for a second driver in a process list
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    takeSignalsAsWatcher();
    if (!keepOnlyOurEnds(lifeline, notices)) {
        ::_exit(1);
    }
    [[maybe_unused]] const int root = ::chdir("/");
    for (;;) {
        const Taken taken = takeRequest();
        if (taken == Taken::Gone) {
            ::_exit(0);
        }
        if (taken == Taken::Broken) {
            ::close_range(kOutput, kFolder, 0);
            tell({kNotStarted, EINVAL, 0});
            continue;
        }
        guardOutputs();
        pid_t program = -1;
        if (const int error = startProgram(rules, program); error != 0) {
            tell({kNotStarted, error, 0});
            continue;
        }
        tell({kStarted, program, 0});
        RunEnd end = awaitEndOfRun(program);
        endEverything(program, end.endedByItself);
        if (!end.endedByItself) {
            removeChangedOutputs();
        }
        // A cancel may come more than once; the run is ours to forget only once we said so.
        while (!end.over && !end.gone) {
            takeWord(end);
        }
        if (end.gone) {
            ::_exit(0);
        }
        tell({kRunDone, 0, 0});
    }
}

}  // namespace brassmill::run_watcher
