#include "compile/platform/console_runner.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "compile/platform/unique_handle_win32.h"
#include "compile/platform/wide_text_win32.h"
#include "compile/text/console_lines.h"

namespace brassmill {
namespace {

// Reads at most 255 bytes a time, as the runner always has; the buffer keeps one spare byte.
constexpr DWORD kReadSize = 255;

// Reads a child's standard error on a second thread and throws it away, so a child that writes
// much there never blocks while we read its standard output. CreateThread rather than
// std::thread: MinGW's default (win32) thread model has no std::thread.
class ErrorDrain {
public:
    explicit ErrorDrain(HANDLE pipe) : pipe_(pipe) {
        thread_.reset(CreateThread(nullptr, 0, &ErrorDrain::run, this, 0, nullptr));
    }
    ErrorDrain(const ErrorDrain&) = delete;
    ErrorDrain& operator=(const ErrorDrain&) = delete;
    ~ErrorDrain() {
        if (thread_) {
            abandon();
        }
    }

    bool started() const { return static_cast<bool>(thread_); }

    // Returns once the child's standard error has ended, that is once the child has ended.
    void join() {
        if (thread_) {
            WaitForSingleObject(thread_.get(), INFINITE);
            thread_.reset();
        }
    }

private:
    static DWORD WINAPI run(LPVOID self) {
        auto* drain = static_cast<ErrorDrain*>(self);
        char buffer[kReadSize + 1];
        DWORD count = 0;
        while (!drain->stopping_.load() &&
               ReadFile(drain->pipe_, buffer, kReadSize, &count, nullptr)) {
        }
        return 0;
    }

    // Only while unwinding from a failure: break off the blocked read instead of waiting for the
    // child. Repeated, as a cancel that comes between two reads is lost.
    void abandon() {
        stopping_.store(true);
        while (WaitForSingleObject(thread_.get(), 10) == WAIT_TIMEOUT) {
            CancelSynchronousIo(thread_.get());
        }
        thread_.reset();
    }

    HANDLE pipe_;
    std::atomic<bool> stopping_{false};
    UniqueHandle thread_;
};

// One argument of a command line, in double quotes so blanks stay inside it. Backslashes before
// a double quote escape it, so those before the closing one are doubled to stand for themselves
// (a folder ends with one). A double quote inside cannot be passed whole: nothing then.
std::optional<std::string> quotedArgument(std::string_view text) {
    if (text.find('"') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string quoted;
    quoted.reserve(text.size() + 4);
    quoted += '"';
    quoted += text;
    const auto lastOther = text.find_last_not_of('\\');
    quoted.append(text.size() - (lastOther == std::string_view::npos ? 0 : lastOther + 1), '\\');
    quoted += '"';
    return quoted;
}

// The command line the child parses back into the program and its arguments.
std::optional<std::string> commandLineOf(const ConsoleCommand& command) {
    std::optional<std::string> line = quotedArgument(command.program);
    for (const std::string& argument : command.arguments) {
        const std::optional<std::string> quoted = quotedArgument(argument);
        if (!line || !quoted) {
            return std::nullopt;
        }
        *line += ' ';
        *line += *quoted;
    }
    return line;
}

// The status a cancelled child ends with, as after Ctrl+C in its console.
constexpr DWORD kCancelledStatus = 0xC000013A;

// Statuses from 0xC0000000 on are the system's errors: the program crashed or was ended.
bool endedByItself(DWORD status) {
    return status < 0xC0000000;
}

// A job object for one compile: the compiler and every process it starts run in it, and once
// the last handle to it closes (ours, whatever ends this process) they are all ended. Not
// inheritable, so no child can keep it open.
UniqueHandle makeCompileJob() {
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                         sizeof limits)) {
        return UniqueHandle();
    }
    return job;
}

// Keeps a compile's job known to the run's control while its handle is open; declared after the
// handle, so it lets go first.
class ControlledChild {
public:
    ControlledChild(RunControl* control, HANDLE job) : control_(control) {
        if (control_ != nullptr && !control_->attach(reinterpret_cast<std::intptr_t>(job), slot_)) {
            TerminateJobObject(job, kCancelledStatus);  // cancelled while it was being started
        }
    }
    ControlledChild(const ControlledChild&) = delete;
    ControlledChild& operator=(const ControlledChild&) = delete;
    ~ControlledChild() {
        if (control_ != nullptr) {
            control_->detach(slot_);
        }
    }

private:
    RunControl* control_;
    std::size_t slot_ = 0;
};

// How long the output is still taken once the program has ended: what it left running may hold
// the pipes open, and is then ended with what it has not written yet.
constexpr DWORD kOutputGraceAfterEndMs = 200;

// Ends a compile's job a short while after its program has ended, so that nothing the program
// left running holds the output pipes open, and the compile with them. CreateThread, as above.
class LeftBehindEnder {
public:
    LeftBehindEnder(HANDLE process, HANDLE job) : process_(process), job_(job) {
        done_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (done_) {
            thread_.reset(CreateThread(nullptr, 0, &LeftBehindEnder::run, this, 0, nullptr));
        }
    }
    LeftBehindEnder(const LeftBehindEnder&) = delete;
    LeftBehindEnder& operator=(const LeftBehindEnder&) = delete;
    // Once the output has been read, there is nothing more to wait for.
    ~LeftBehindEnder() {
        if (thread_) {
            SetEvent(done_.get());
            WaitForSingleObject(thread_.get(), INFINITE);
        }
    }

private:
    static DWORD WINAPI run(LPVOID self) {
        auto* ender = static_cast<LeftBehindEnder*>(self);
        const HANDLE waits[2] = {ender->process_, ender->done_.get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 &&
            WaitForSingleObject(ender->done_.get(), kOutputGraceAfterEndMs) == WAIT_TIMEOUT) {
            TerminateJobObject(ender->job_, kCancelledStatus);
        }
        return 0;
    }

    HANDLE process_;
    HANDLE job_;
    UniqueHandle done_;
    UniqueHandle thread_;
};

// The two pipes a child writes to; the child inherits only their write ends.
struct ChildPipes {
    UniqueHandle outRead;
    UniqueHandle outWrite;
    UniqueHandle errRead;
    UniqueHandle errWrite;

    // 0, or the system's error.
    DWORD make() {
        SECURITY_ATTRIBUTES inheritable{};
        inheritable.nLength = sizeof inheritable;
        inheritable.lpSecurityDescriptor = nullptr;
        inheritable.bInheritHandle = TRUE;
        if (!CreatePipe(outRead.receive(), outWrite.receive(), &inheritable, 0) ||
            !CreatePipe(errRead.receive(), errWrite.receive(), &inheritable, 0)) {
            return GetLastError();
        }
        // Were the child to hold a read end too, its writes would block on a full pipe, instead
        // of failing, once we have stopped reading.
        if (!SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0) ||
            !SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0)) {
            return GetLastError();
        }
        return 0;
    }

    void closeAll() {
        outRead.reset();
        outWrite.reset();
        errRead.reset();
        errWrite.reset();
    }
};

// Starts the program hidden and suspended, so that it is in the job before it can start
// anything; 0, or the system's error.
DWORD startSuspended(std::wstring& commandLine, const std::wstring& workingFolder,
                     const ChildPipes& pipes, PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nullptr;
    startup.hStdOutput = pipes.outWrite.get();
    startup.hStdError = pipes.errWrite.get();
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_DEFAULT_ERROR_MODE | CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS |
                            CREATE_SUSPENDED,
                        nullptr, workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup,
                        &process)) {
        return GetLastError();
    }
    return 0;
}

// Reads the program's standard output to its end, line by line, while another thread drains
// its standard error. A failed read is the end of the output (the pipe is broken once every
// writer has ended); a successful read of nothing just goes on.
void collectOutput(ChildPipes& pipes, const ConsoleLineSink& sink) {
    ErrorDrain errorDrain(pipes.errRead.get());
    if (!errorDrain.started()) {
        // Nobody reads standard error then: closing it makes the child's writes there fail
        // instead of blocking once the pipe is full.
        pipes.errRead.reset();
    }
    ConsoleLineSplitter splitter(sink);
    char buffer[kReadSize + 1];
    DWORD count = 0;
    while (ReadFile(pipes.outRead.get(), buffer, kReadSize, &count, nullptr)) {
        splitter.feed(buffer, count);
    }
    splitter.finish();
    pipes.outRead.reset();
    errorDrain.join();
    pipes.errRead.reset();
}

}  // namespace

bool GetConsoleOutput(const ConsoleCommand& command, const ConsoleLineSink& sink, ChildExit* exit,
                      std::string* whyNotStarted) {
    if (command.control != nullptr && command.control->cancelled()) {
        return false;
    }
    const auto notStarted = [&](std::string reason) {
        if (whyNotStarted != nullptr) {
            *whyNotStarted = std::move(reason);
        }
        return false;
    };
    if (command.program.empty()) {
        return notStarted(systemErrorText(ERROR_FILE_NOT_FOUND));
    }
    // The system takes the command line as UTF-16; ours is UTF-8.
    const std::optional<std::string> commandLine = commandLineOf(command);
    if (!commandLine) {
        return notStarted("a double quote in a path or argument cannot be passed to it");
    }
    std::optional<std::wstring> wideCommandLine = widen(*commandLine);
    const std::optional<std::wstring> workingFolder = widen(command.workingFolder);
    if (!wideCommandLine || !workingFolder) {
        return notStarted(systemErrorText(ERROR_NO_UNICODE_TRANSLATION));
    }

    // Declared first, closed last: on any early exit the pipes close before the child's handles,
    // and the job goes last of all, ending whatever still runs in it.
    const UniqueHandle job = makeCompileJob();
    if (!job) {
        return notStarted(systemErrorText(GetLastError()));
    }
    UniqueHandle processHandle;
    UniqueHandle threadHandle;
    ChildPipes pipes;
    PROCESS_INFORMATION process{};
    if (const DWORD error = pipes.make(); error != 0) {
        pipes.closeAll();
        return notStarted(systemErrorText(error));
    }
    if (const DWORD error = startSuspended(*wideCommandLine, *workingFolder, pipes, process);
        error != 0) {
        pipes.closeAll();
        return notStarted(systemErrorText(error, widen(command.program).value_or(L"")));
    }
    processHandle.reset(process.hProcess);
    threadHandle.reset(process.hThread);
    if (!AssignProcessToJobObject(job.get(), processHandle.get())) {
        const DWORD error = GetLastError();
        TerminateProcess(processHandle.get(), kCancelledStatus);
        WaitForSingleObject(processHandle.get(), INFINITE);
        return notStarted(systemErrorText(error));
    }
    std::optional<ControlledChild> controlled;
    controlled.emplace(command.control, job.get());
    ResumeThread(threadHandle.get());
    // Only the child holds the write ends now, so each pipe ends when the child has ended.
    pipes.outWrite.reset();
    pipes.errWrite.reset();
    {
        const LeftBehindEnder ender(processHandle.get(), job.get());
        collectOutput(pipes, sink);
    }

    WaitForSingleObject(processHandle.get(), INFINITE);
    controlled.reset();  // before the job can go
    // Whatever the compiler started and left running ends with its compile.
    TerminateJobObject(job.get(), kCancelledStatus);
    DWORD status = 0;
    if (exit != nullptr) {
        *exit = GetExitCodeProcess(processHandle.get(), &status)
                    ? ChildExit{endedByItself(status), static_cast<int>(status)}
                    : ChildExit{};
    }
    return true;
}

// Each run makes its own job object; nothing is kept between runs.
void prepareConsoleRuns() {}

void endPreparedConsoleRuns() {}

void RunControl::endChild(std::intptr_t child) noexcept {
    TerminateJobObject(reinterpret_cast<HANDLE>(child), kCancelledStatus);  // every process in it
}

}  // namespace brassmill
