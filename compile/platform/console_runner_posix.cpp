#include "compile/platform/console_runner.h"

#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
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

// The watcher's whole life, in the child of a fork() of a process that may run other threads:
// only calls that are safe there (no allocation, no lock). It leads the compile's process group
// and ends the whole group, itself included, once `lifeline` reads its end: when the runner
// closes the other end, or the process holding it ends in any way, even by SIGKILL.
[[noreturn]] void watchLifeline(int lifeline) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "brassmill-watch");  // not taken for a second driver in a process list
    // Our signal handlers are no business of the watcher's (a stop request would run them here).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &byDefault, nullptr);
    }
    // It holds nothing else of ours open: not another compile's pipes, not our standard output.
    if (lifeline > 0) {
        ::close_range(0, static_cast<unsigned>(lifeline) - 1, 0);
    }
    ::close_range(static_cast<unsigned>(lifeline) + 1, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    char byte;
    while (::read(lifeline, &byte, 1) < 0 && errno == EINTR) {
    }
    // Named by its id rather than as "my group": should the group not have been made, this
    // reaches nothing instead of the group of the process that started us.
    ::kill(-::getpid(), SIGKILL);
    ::_exit(0);
}

// The process group a compile runs in, led by a watcher (see watchLifeline), so that one kill()
// ends the compiler and whatever it started (a wrapper script's compiler), and so does our own
// end. A parent-death signal would reach only the direct child, and only when the thread that
// started it ends.
class ProcessGroup {
public:
    ProcessGroup() = default;
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;
    ~ProcessGroup() { end(); }

    // False, with errno set, when the watcher cannot be started.
    bool start() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return false;
        }
        const UniqueFd readEnd(ends[0]);
        lifeline_.reset(ends[1]);
        // Every signal blocked across fork(), so none of our handlers can run in the watcher
        // before it has set them back.
        sigset_t all;
        sigset_t ours;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &ours);
        const pid_t pid = ::fork();
        if (pid == 0) {
            watchLifeline(readEnd.get());
        }
        const int forkError = errno;
        ::pthread_sigmask(SIG_SETMASK, &ours, nullptr);
        if (pid < 0) {
            lifeline_.reset();
            errno = forkError;
            return false;
        }
        // The watcher does the same; whichever comes first, the group stands before the compiler
        // is put into it.
        ::setpgid(pid, pid);
        watcher_ = pid;
        return true;
    }

    // The group's id: the watcher's process id, which no other process or group can take while
    // the watcher is not reaped.
    pid_t id() const { return watcher_; }

    // Ends every process of the group now (a signal handler may do this too).
    void kill() const { ::kill(-watcher_, SIGKILL); }

    // Ends every process of the group and reaps the watcher.
    void end() {
        if (watcher_ < 0) {
            return;
        }
        kill();
        while (::waitpid(watcher_, nullptr, 0) < 0 && errno == EINTR) {
        }
        watcher_ = -1;
        lifeline_.reset();
    }

private:
    pid_t watcher_ = -1;
    UniqueFd lifeline_;  // our end; nobody else holds it, nor may (it is closed on exec)
};

// Waits for a started child on every path, so no call leaves a zombie behind, ends whatever it
// left running in its group, and lets a RunControl end the group until then.
// Declared before the pipes: if collecting throws, the group is ended and the pipes close.
class ChildProcess {
public:
    explicit ChildProcess(RunControl* control) : control_(control) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (running_) {
            release();  // ends the child too
            waitForEnd();
        }
    }

    ProcessGroup& group() { return group_; }
    pid_t* pidSlot() { return &pid_; }
    void started() {
        running_ = true;
        if (control_ != nullptr && !control_->attach(group_.id(), slot_)) {
            group_.kill();  // cancelled while it was being started
        }
    }

    // How the child ended; an abnormal end when it cannot be told. Then nothing of the group is
    // left running.
    ChildExit waitForEnd() {
        if (!running_) {
            return {};
        }
        running_ = false;
        int status = 0;
        pid_t reaped = -1;
        while ((reaped = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        release();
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
    // The control forgets the group before the group goes, then the group is ended.
    void release() {
        if (control_ != nullptr) {
            control_->detach(slot_);
            control_ = nullptr;
        }
        group_.end();
    }

    RunControl* control_;
    ProcessGroup group_;
    pid_t pid_ = -1;
    std::size_t slot_ = 0;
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

// What a program file needs to be started: the loader an ELF program names (empty for a static
// one), or the interpreter on a script's "#!" line; and whether it is a 32-bit ELF program.
struct ProgramStarter {
    std::string path;
    bool loader = false;  // an ELF program's loader, else a script's interpreter
    bool is32Bit = false;
};

template <typename Header, typename ProgramHeader>
ProgramStarter elfLoader(int fd, bool is32Bit) {
    ProgramStarter starter{{}, true, is32Bit};
    Header header;
    if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        header.e_phentsize != sizeof(ProgramHeader)) {
        return starter;
    }
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ProgramHeader entry;
        const off_t at = static_cast<off_t>(header.e_phoff + i * sizeof entry);
        if (::pread(fd, &entry, sizeof entry, at) != static_cast<ssize_t>(sizeof entry)) {
            break;
        }
        if (entry.p_type == PT_INTERP && entry.p_filesz > 1 && entry.p_filesz <= PATH_MAX) {
            std::string path(static_cast<std::size_t>(entry.p_filesz), '\0');
            if (::pread(fd, path.data(), path.size(), static_cast<off_t>(entry.p_offset)) ==
                static_cast<ssize_t>(path.size())) {
                starter.path = path.c_str();  // up to its closing NUL
            }
            break;
        }
    }
    return starter;
}

ProgramStarter programStarter(const std::string& program) {
    const UniqueFd fd(::open(program.c_str(), O_RDONLY | O_CLOEXEC));
    char start[EI_NIDENT] = {};
    if (!fd || ::pread(fd.get(), start, sizeof start, 0) < 4) {
        return {};
    }
    if (std::memcmp(start, ELFMAG, SELFMAG) == 0) {
        return start[EI_CLASS] == ELFCLASS32 ? elfLoader<Elf32_Ehdr, Elf32_Phdr>(fd.get(), true)
                                             : elfLoader<Elf64_Ehdr, Elf64_Phdr>(fd.get(), false);
    }
    char line[256] = {};
    const ssize_t got = ::pread(fd.get(), line, sizeof line - 1, 0);
    if (got < 3 || line[0] != '#' || line[1] != '!') {
        return {};
    }
    const std::string_view text(line + 2, static_cast<std::size_t>(got) - 2);
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_first_of(" \t\r\n", first);
    return first == std::string_view::npos
               ? ProgramStarter{}
               : ProgramStarter{std::string(text.substr(first, last - first)), false, false};
}

// Why a program could not be started, in the system's words, and where a file that is there is
// still "not found" or of an unknown format, what it needs: its loader or interpreter, or 32-bit
// support (the compiler of the distribution is a 32-bit program, and its loader comes with it).
std::string notStartedReason(const std::string& program, int error) {
    std::string reason = std::strerror(error);
    if ((error != ENOENT && error != ENOEXEC) || program.find('/') == std::string::npos) {
        return reason;
    }
    const ProgramStarter starter = programStarter(program);
    constexpr std::string_view kNo32Bit =
        "this system lacks 32-bit support (on Debian, the package libc6-i386";
    if (error == ENOENT && !starter.path.empty() && ::access(starter.path.c_str(), F_OK) != 0) {
        reason += std::string(": its ") + (starter.loader ? "loader " : "interpreter ") +
                  starter.path + " is missing";
        if (starter.is32Bit) {
            reason += std::string(": ") + std::string(kNo32Bit) + ")";
        }
    } else if (error == ENOEXEC && starter.is32Bit) {
        reason +=
            std::string(": ") + std::string(kNo32Bit) + " and a kernel that runs 32-bit programs)";
    }
    return reason;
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
    if (!makePipe(out) || !makePipe(err) || !child.group().start()) {
        return notStarted(errno);
    }

    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) {
        return notStarted(ENOMEM);
    }
    // No standard input, the two pipes as output and error, and nothing else of ours.
    if (::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_adddup2(actions.get(), out.writeEnd.get(), 1) != 0 ||
        ::posix_spawn_file_actions_adddup2(actions.get(), err.writeEnd.get(), 2) != 0 ||
        ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0) {
        return notStarted(ENOMEM);
    }
    // A folder that cannot be entered fails the start, as a missing program does.
    if (!command.workingFolder.empty() &&
        ::posix_spawn_file_actions_addchdir_np(actions.get(), command.workingFolder.c_str()) != 0) {
        return notStarted(ENOMEM);
    }
    // The child starts as from a shell: no blocked signals, and a broken pipe ends it as usual
    // even if this process ignores SIGPIPE. It joins the compile's process group.
    sigset_t noSignals;
    sigset_t defaultSignals;
    sigemptyset(&noSignals);
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    if (::posix_spawnattr_setsigmask(attributes.get(), &noSignals) != 0 ||
        ::posix_spawnattr_setsigdefault(attributes.get(), &defaultSignals) != 0 ||
        ::posix_spawnattr_setpgroup(attributes.get(), child.group().id()) != 0 ||
        ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK |
                                                         POSIX_SPAWN_SETSIGDEF |
                                                         POSIX_SPAWN_SETPGROUP) != 0) {
        return notStarted(EINVAL);
    }

    // glibc reports a failed exec (no such program, not executable) as this call's result.
    if (const int error = ::posix_spawnp(child.pidSlot(), argv[0], actions.get(), attributes.get(),
                                         argv.data(), environ);
        error != 0) {
        return notStarted(error);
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
    ::kill(-static_cast<pid_t>(child), SIGKILL);  // the whole process group
}

}  // namespace brassmill
