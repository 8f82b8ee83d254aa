#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "compile/platform/console_runner.h"
#include "compile/platform/unique_fd_posix.h"

namespace brassmill {

// One program for a watcher to start.
struct WatchedStart {
    std::string program;  // a path, or a bare name looked up on the PATH
    std::vector<std::string> arguments;
    std::string workingFolder;  // empty for ours
    // Our ends of the program's output pipes: the watcher hands them on to the program.
    int outputWriteEnds[2] = {-1, -1};
    // Files the program writes: those it changed are removed when it is ended before it ends by
    // itself, as they may be half-written.
    std::vector<std::string> outputs;
};

// A small process of ours that starts programs, one run at a time, and outlives us if need be,
// so that nothing a program starts outlives its run: it is a child subreaper, so whatever the
// program leaves behind, even in a session of its own, comes to it, and once told to end the
// run (or once we are gone, by any means) it ends the program and all of that, and removes an
// output file the program was writing when it was ended. Between runs it waits, so that a run
// does not pay for making a process; once we are gone, it ends itself.
class RunWatcher {
public:
    RunWatcher() = default;
    RunWatcher(const RunWatcher&) = delete;
    RunWatcher& operator=(const RunWatcher&) = delete;
    ~RunWatcher() { end(); }

    // Has a watcher (one waiting, or a new one) start the program. 0 once the program runs;
    // else the error of the program's start, or of making the watcher.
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

    // Ends the run (the program, all it left behind) and waits until the watcher is done with
    // it; the watcher then waits for the next run.
    void end();

    // Makes a watcher ready for the next run now, while this process may still be small and
    // have no other thread, so that a run does not wait for it.
    static void prepare();
    // Ends the watchers that wait for a run, and waits for them to go.
    static void endWaiting();

private:
    void drop();

    pid_t watcher_ = -1;
    UniqueFd lifeline_;  // our end; the watcher ends the run when it reads from it or it closes
    UniqueFd notices_;   // what the watcher tells us
    bool running_ = false;
};

}  // namespace brassmill
