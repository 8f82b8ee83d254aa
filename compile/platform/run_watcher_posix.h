#pragma once

#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "compile/platform/console_runner.h"
#include "compile/platform/unique_fd_posix.h"

namespace brassmill {

// A file the program writes, as it stood before the program started.
struct GuardedOutput {
    std::string path;
    bool existed = false;
    struct stat before = {};
};

// What the watcher starts, all made before it is forked: the watcher may not allocate.
struct WatchedStart {
    const char* program = nullptr;
    char* const* argv = nullptr;
    posix_spawn_file_actions_t* actions = nullptr;
    posix_spawnattr_t* attributes = nullptr;
    // Our ends of the program's output pipes: the watcher hands them on and closes its copies.
    int outputWriteEnds[2] = {-1, -1};
    // Files the program writes: those it changed are removed when it is ended before it ends by
    // itself, as they may be half-written.
    std::vector<GuardedOutput> outputs = {};
};

// The files as they stand now, to be guarded while a program runs.
std::vector<GuardedOutput> guardOutputs(const std::vector<std::string>& paths);

// A small process of ours that starts one program and outlives us if need be, so that nothing
// the program starts outlives the run: it is a child subreaper, so whatever the program leaves
// behind, even in a session of its own, comes to it, and once told to end (or once we are gone,
// by any means) it ends the program and all of that, removes an output file the program was
// writing when it was ended, and ends itself.
class RunWatcher {
public:
    RunWatcher() = default;
    RunWatcher(const RunWatcher&) = delete;
    RunWatcher& operator=(const RunWatcher&) = delete;
    ~RunWatcher() { end(); }

    // Forks the watcher, which starts the program. 0 once the program runs; else the error of
    // the fork or of the program's start, and the watcher has ended.
    int start(const WatchedStart& what);

    // What a RunControl may use to end the run from any thread or a signal handler: the
    // descriptor endRun() takes.
    int lifeline() const { return lifeline_.get(); }
    // Tells the watcher of `lifeline` to end its run now; safe inside a signal handler.
    static void endRun(int lifeline) noexcept;

    // Tells the watcher to end the run now (as endRun does).
    void endNow() const { endRun(lifeline_.get()); }

    // Our end of the pipe on which the watcher tells that the program has ended: readable then.
    int endNotice() const { return notices_.get(); }
    // Reads what is there on endNotice(); true once the program has ended (or the watcher has
    // gone), with how it ended in `exit`.
    bool programEnded(ChildExit& exit);

    // Ends the run (the program, all it left behind) and waits for the watcher to be done.
    void end();

private:
    pid_t watcher_ = -1;
    UniqueFd lifeline_;  // our end; the watcher ends the run when it reads from it or it closes
    UniqueFd notices_;   // what the watcher tells us
};

}  // namespace brassmill
