#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compile/text/console_lines.h"

namespace brassmill {

// Lets another thread, or a signal handler, end what runner calls under it are waiting for: the
// child each started and everything that child started in turn.
class RunControl {
public:
    // Room for `calls` runner calls at once (a batch runs several compiles under one control).
    explicit RunControl(std::size_t calls = 1);

    // Ends what every call now running under this control started, at once, and keeps any
    // later call under it from starting anything. Safe from any thread and inside a signal
    // handler.
    void cancel() noexcept;

    // True once cancel() has been called.
    bool cancelled() const noexcept { return cancelled_.load(); }

    // The number of calls that may run under it at once.
    std::size_t calls() const noexcept { return calls_; }

    // The runner's side: names what a started child runs in (on POSIX its watcher's lifeline,
    // on Windows a job object's handle value; never 0), holding `slot` until detach(); false when
    // the control was cancelled before, or has no room left, and the caller must end it itself.
    bool attach(std::intptr_t child, std::size_t& slot) noexcept;
    // The runner's side: forgets the child before its group or job can go, waiting until no
    // cancel() is still using it, so a cancel can never reach a later one that took over its id.
    void detach(std::size_t slot) noexcept;

private:
    // Ends the group or job by the platform's means; safe inside a signal handler.
    static void endChild(std::intptr_t child) noexcept;

    std::atomic<bool> cancelled_{false};
    std::atomic<int> cancelsUsingChild_{0};
    std::size_t calls_;
    std::unique_ptr<std::atomic<std::intptr_t>[]> children_;
};

// One program to run: the program (a path, or a bare name the system looks up as usual) and its
// arguments, each passed to it as one argument.
struct ConsoleCommand {
    std::string program = {};
    std::vector<std::string> arguments = {};
    // The child's current directory; empty for ours. A relative program path is best avoided
    // with it, as the platforms resolve it against different folders.
    std::string workingFolder = {};
    // Lets the run be ended from outside; none when null.
    RunControl* control = nullptr;
    // On POSIX, files the program writes: should it be ended before it ends by itself (a
    // cancel, a sink that throws, our own end by any means, even SIGKILL), those it changed
    // during the run are removed, as they may be half-written; the others stay as they were.
    // (On Windows no process of ours outlives us to do it.)
    std::vector<std::string> outputFiles = {};
};

// How a child ended.
struct ChildExit {
    // True when the program ended by itself with `code`; false when it was killed or crashed
    // (on POSIX `code` is then the signal's number, on Windows the status it ended with).
    bool normal = false;
    int code = -1;

    friend bool operator==(const ChildExit&, const ChildExit&) = default;
};

// Runs one console program to its end, hidden, with no standard input and none of our other
// handles, and with our environment. Whatever the program starts in turn ends with it: once the
// program has ended (or the control cancels it), so have all the processes it started, and so do
// they if this process ends first, by any means (on POSIX a small watcher process starts the
// program and ends it, and all it left behind, even in a session of its own, when told or when
// we are gone; on Windows a job object that ends its processes when closed). Once the program
// has ended, its output is taken for a short while more (0.2 s) and what holds its pipes open
// after that is ended: the call never waits for what the program left running.
// On true: the program was started and has ended (by itself, or by RunControl::cancel), `sink`
// has had each line of its standard output as soon as the line ended (standard error is drained
// and thrown away), and `exit`, when given, says how it ended. The output is never held whole,
// so a program may print any amount.
// On false: the program could not be started, or was not (the control was cancelled before,
// or an argument holds a double quote on Windows, where it could not be passed whole), `sink`
// had nothing, and `whyNotStarted`, when given, gets the reason in words (the system's, with what
// it means where a program's loader or 32-bit support is missing), or nothing when the control
// was cancelled.
// Every pipe, handle and buffer of the call is released before it returns, on every path; a
// sink that throws ends the reading (the program then sees a broken pipe) and the call.
bool GetConsoleOutput(const ConsoleCommand& command, const ConsoleLineSink& sink,
                      ChildExit* exit = nullptr, std::string* whyNotStarted = nullptr);

// Makes ready now what runs need, so that the first run does not wait for it: on POSIX a
// watcher process, cheapest to make while this process is small and runs no other thread. A
// watcher serves one run at a time and waits between runs; it ends once we are gone.
void prepareConsoleRuns();
// Ends what is kept ready for later runs (on POSIX, the watchers that wait) and waits for it to
// go; later runs make it again.
void endPreparedConsoleRuns();

}  // namespace brassmill
