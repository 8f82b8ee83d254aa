#include "compile/platform/run_watcher_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "compile/platform/run_watcher_protocol_posix.h"

extern char** environ;

namespace brassmill {
namespace {

using namespace run_watcher;

// The watchers that wait for a run, ready to be taken. A process forked from ours (not a
// watcher) finds our watchers here: they are not its to use.
struct Waiting {
    pid_t pid;
    int lifeline;
    int notices;
};
// Enough for a batch's jobs on a large machine, so a batch does not make and end watchers as it
// goes; a waiting watcher is a sleeping process.
constexpr std::size_t kMostWaiting = 64;

class Pool {
public:
    // A waiting watcher, if there is one.
    std::optional<Waiting> take() {
        const std::lock_guard lock(mutex_);
        std::vector<Waiting>& waiting = ours();
        if (waiting.empty()) {
            return std::nullopt;
        }
        const Waiting taken = waiting.back();
        waiting.pop_back();
        return taken;
    }
    // Keeps the watcher waiting; false when enough wait already.
    bool keep(const Waiting& watcher) {
        const std::lock_guard lock(mutex_);
        std::vector<Waiting>& waiting = ours();
        if (waiting.size() >= kMostWaiting) {
            return false;
        }
        waiting.push_back(watcher);
        return true;
    }
    bool empty() {
        const std::lock_guard lock(mutex_);
        return ours().empty();
    }
    std::vector<Waiting> takeAll() {
        const std::lock_guard lock(mutex_);
        return std::exchange(ours(), {});
    }

private:
    // The waiting watchers of this process (those of a process we were forked from forgotten).
    std::vector<Waiting>& ours() {
        if (owner_ != ::getpid()) {
            for (const Waiting& inherited : waiting_) {
                ::close(inherited.lifeline);
                ::close(inherited.notices);
            }
            waiting_.clear();
            owner_ = ::getpid();
        }
        return waiting_;
    }

    std::mutex mutex_;
    pid_t owner_ = ::getpid();
    std::vector<Waiting> waiting_;
};

Pool& pool() {
    static Pool* const made = new Pool;  // never destroyed: a watcher may be given back at exit
    return *made;
}

void endWatcher(pid_t pid, int lifeline, int notices) {
    ::close(lifeline);  // the watcher ends what runs, and itself
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(notices);
}

// Forks a new watcher; its id and our ends, or the error.
int forkWatcher(Waiting& made) {
    const StartRules& rules = startRules();
    if (!rules.ok) {
        return ENOMEM;
    }
    int lifeline[2];
    int notices[2];
    // A socket pair rather than a pipe: a cancel after the watcher has gone must not raise SIGPIPE
    // here, and only a socket can be written to without it (and only a socket hands over
    // descriptors).
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, lifeline) != 0) {
        return errno;
    }
    if (::pipe2(notices, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(lifeline[0]);
        ::close(lifeline[1]);
        return error;
    }
    // Every signal blocked across fork(), so none of our handlers can run in the watcher before
    // it has set them back.
    sigset_t all;
    sigset_t ours;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &ours);
    const pid_t pid = ::fork();
    if (pid == 0) {
        watchRuns(rules, lifeline[0], notices[1]);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &ours, nullptr);
    ::close(lifeline[0]);
    ::close(notices[1]);  // so that the notices end when the watcher does
    if (pid < 0) {
        ::close(lifeline[1]);
        ::close(notices[0]);
        return forkError;
    }
    made = {pid, lifeline[1], notices[0]};
    return 0;
}

// The request's header and strings, as one run of bytes; empty when they are too many.
std::string runRequest(const WatchedStart& what) {
    RunRequest request;
    request.check = kRequestCheck;
    std::string strings;
    const auto add = [&strings](const std::string& text) {
        strings.append(text.c_str(), std::strlen(text.c_str()) + 1);  // up to a NUL of its own
    };
    add(what.program);
    for (const std::string& argument : what.arguments) {
        add(argument);
    }
    std::size_t variables = 0;
    for (char** variable = environ; *variable != nullptr; ++variable, ++variables) {
        strings.append(*variable, std::strlen(*variable) + 1);
    }
    for (const std::string& output : what.outputs) {
        add(output);
    }
    request.arguments = static_cast<std::uint32_t>(what.arguments.size() + 1);
    request.environment = static_cast<std::uint32_t>(variables);
    request.outputs = static_cast<std::uint32_t>(what.outputs.size());
    request.bytes = static_cast<std::uint32_t>(strings.size());
    if (strings.size() > kMostRequestBytes || request.arguments + variables > kMostStrings ||
        what.outputs.size() > kMostOutputs) {
        return {};
    }
    std::string bytes(reinterpret_cast<const char*>(&request), sizeof request);
    return bytes + strings;
}

// Sends the request, with the descriptors on its first byte; false when the watcher is gone.
bool sendRequest(int lifeline, const std::string& bytes, const int (&handed)[kHanded]) {
    alignas(cmsghdr) char control[CMSG_SPACE(kHanded * sizeof(int))] = {};
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof handed);
    std::memcpy(CMSG_DATA(header), handed, sizeof handed);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count =
            sent == 0 ? ::sendmsg(lifeline, &message, MSG_NOSIGNAL)
                      : ::send(lifeline, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

bool readNotice(int notices, Notice& notice) {
    ssize_t got = 0;
    while ((got = ::read(notices, &notice, sizeof notice)) < 0 && errno == EINTR) {
    }
    return got == sizeof notice;
}

}  // namespace

int RunWatcher::start(const WatchedStart& what) {
    end();
    const std::string request = runRequest(what);
    if (request.empty()) {
        return E2BIG;
    }
    const UniqueFd folder(::open(what.workingFolder.empty() ? "." : what.workingFolder.c_str(),
                                 O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return errno;
    }
    const int handed[kHanded] = {what.outputWriteEnds[0], what.outputWriteEnds[1], folder.get()};
    // A waiting watcher may have gone meanwhile (killed from outside): then a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<Waiting> taken = attempt == 0 ? pool().take() : std::nullopt;
        if (!taken) {
            if (const int error = forkWatcher(taken.emplace()); error != 0) {
                return error;
            }
        }
        watcher_ = taken->pid;
        lifeline_.reset(taken->lifeline);
        notices_.reset(taken->notices);
        Notice first;
        if (!sendRequest(lifeline_.get(), request, handed) || !readNotice(notices_.get(), first)) {
            drop();
            continue;
        }
        if (first.kind == kStarted) {
            running_ = true;
            return 0;
        }
        end();  // back to waiting
        return first.kind == kNotStarted ? first.value : ECHILD;
    }
    return ECHILD;
}

void RunWatcher::endRun(int lifeline) noexcept {
    // Maybe in a signal handler and more than once, maybe after the watcher has gone: it never
    // blocks, nor raises SIGPIPE.
    [[maybe_unused]] const ssize_t ignored =
        ::send(lifeline, &kEndNow, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool RunWatcher::programEnded(ChildExit& exit) {
    Notice notice;
    if (!readNotice(notices_.get(), notice)) {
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
    if (running_) {
        running_ = false;
        Notice notice;
        bool done = ::send(lifeline_.get(), &kRunOver, 1, MSG_NOSIGNAL) == 1;
        while (done && readNotice(notices_.get(), notice) && notice.kind != kRunDone) {
        }
        if (!done || notice.kind != kRunDone) {
            drop();
            return;
        }
    }
    if (pool().keep({watcher_, lifeline_.get(), notices_.get()})) {
        lifeline_.release();
        notices_.release();
        watcher_ = -1;
        return;
    }
    drop();
}

void RunWatcher::drop() {
    endWatcher(watcher_, lifeline_.release(), notices_.release());
    watcher_ = -1;
    running_ = false;
}

void RunWatcher::prepare() {
    Waiting made{};
    if (pool().empty() && forkWatcher(made) == 0 && !pool().keep(made)) {
        endWatcher(made.pid, made.lifeline, made.notices);
    }
    // A watcher that cannot be made now: the first run tries again, and tells what stands in
    // the way.
}

void RunWatcher::endWaiting() {
    for (const Waiting& watcher : pool().takeAll()) {
        endWatcher(watcher.pid, watcher.lifeline, watcher.notices);
    }
}

namespace run_watcher {

StartRules& startRules() {
    static StartRules rules = [] {
        StartRules made;
        sigset_t noSignals;
        sigset_t defaultSignals;
        sigemptyset(&noSignals);
        sigemptyset(&defaultSignals);
        sigaddset(&defaultSignals, SIGPIPE);
        made.ok =
            ::posix_spawn_file_actions_init(&made.actions) == 0 &&
            ::posix_spawnattr_init(&made.attributes) == 0 &&
            ::posix_spawn_file_actions_addopen(&made.actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
            ::posix_spawn_file_actions_adddup2(&made.actions, kOutput, 1) == 0 &&
            ::posix_spawn_file_actions_adddup2(&made.actions, kError, 2) == 0 &&
            ::posix_spawn_file_actions_addclosefrom_np(&made.actions, 3) == 0 &&
            ::posix_spawnattr_setsigmask(&made.attributes, &noSignals) == 0 &&
            ::posix_spawnattr_setsigdefault(&made.attributes, &defaultSignals) == 0 &&
            ::posix_spawnattr_setpgroup(&made.attributes, 0) == 0 &&
            ::posix_spawnattr_setflags(&made.attributes, POSIX_SPAWN_SETSIGMASK |
                                                             POSIX_SPAWN_SETSIGDEF |
                                                             POSIX_SPAWN_SETPGROUP) == 0;
        return made;
    }();
    return rules;
}

}  // namespace run_watcher
}  // namespace brassmill
