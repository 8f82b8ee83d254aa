#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compile/console_lines.h"

namespace brassmill {

// Lets another thread, or a signal handler, end the child a runner call is waiting for.
// One control serves one call at a time.
class RunControl {
public:
    // Ends the child now running under this control at once, and keeps any later call under it
    // from starting one. Safe from any thread and inside a signal handler.
    void cancel() noexcept;

    // True once cancel() has been called.
    bool cancelled() const noexcept { return cancelled_.load(); }

    // The runner's side: names the started child (a process id, or a process handle's value);
    // false when the control was cancelled before, and the caller must end the child itself.
    bool attach(std::intptr_t child) noexcept;
    // The runner's side: forgets the child before it is reaped, waiting until no cancel() is
    // still using it, so a cancel can never reach a later process that took over its id.
    void detach() noexcept;

private:
    // Ends the child by the platform's means; safe inside a signal handler.
    static void endChild(std::intptr_t child) noexcept;

    std::atomic<bool> cancelled_{false};
    std::atomic<int> cancelsUsingChild_{0};
    std::atomic<std::intptr_t> child_{0};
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
// handles, and with our environment.
// On true: the program was started and has ended (by itself, or by RunControl::cancel), `sink`
// has had each line of its standard output as soon as the line ended (standard error is drained
// and thrown away), and `exit`, when given, says how it ended. The output is never held whole,
// so a program may print any amount.
// On false: the program could not be started, or was not (the control was cancelled before,
// or an argument holds a double quote on Windows, where it could not be passed whole), and
// `sink` had nothing.
// Every pipe, handle and buffer of the call is released before it returns, on every path; a
// sink that throws ends the reading (the program then sees a broken pipe) and the call.
bool GetConsoleOutput(const ConsoleCommand& command, const ConsoleLineSink& sink,
                      ChildExit* exit = nullptr);

// As above, with the lines collected in `lines` on true; on false `lines` is exactly as it was.
inline bool GetConsoleOutput(const ConsoleCommand& command, std::vector<std::string>& lines,
                             ChildExit* exit = nullptr) {
    std::vector<std::string> collected;
    const ConsoleLineSink collect = [&collected](std::string_view line) {
        collected.emplace_back(line);
    };
    if (!GetConsoleOutput(command, collect, exit)) {
        return false;
    }
    lines = std::move(collected);
    return true;
}

}  // namespace brassmill
