#include "compile/console_runner.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "compile/command_line.h"
#include "compile/console_lines.h"
#include "compile/unique_handle_win32.h"
#include "compile/wide_text_win32.h"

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

}  // namespace

bool GetConsoleOutput(std::string_view commandLine, std::vector<std::string>& lines) {
    // The system takes the command line as UTF-16; ours is UTF-8.
    std::optional<std::wstring> wideCommandLine = widen(commandLine);
    if (splitCommandLine(commandLine).empty() || !wideCommandLine) {
        return false;
    }

    // Declared first, closed last: on any early exit the pipes close before the child's handles.
    PROCESS_INFORMATION process{};
    UniqueHandle processHandle;
    UniqueHandle threadHandle;

    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.lpSecurityDescriptor = nullptr;
    inheritable.bInheritHandle = TRUE;

    UniqueHandle outRead;
    UniqueHandle outWrite;
    UniqueHandle errRead;
    UniqueHandle errWrite;
    if (!CreatePipe(outRead.receive(), outWrite.receive(), &inheritable, 0) ||
        !CreatePipe(errRead.receive(), errWrite.receive(), &inheritable, 0)) {
        return false;
    }
    // The child needs only the write ends. Were it to hold a read end too, its writes would
    // block on a full pipe, instead of failing, once we have stopped reading.
    if (!SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0) ||
        !SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0)) {
        outRead.reset();
        outWrite.reset();
        errRead.reset();
        errWrite.reset();
        return false;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nullptr;
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();

    if (!CreateProcessW(nullptr, wideCommandLine->data(), nullptr, nullptr, TRUE,
                        CREATE_DEFAULT_ERROR_MODE | CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &process)) {
        outRead.reset();
        outWrite.reset();
        errRead.reset();
        errWrite.reset();
        return false;
    }
    processHandle.reset(process.hProcess);
    threadHandle.reset(process.hThread);

    // Only the child holds the write ends now, so each pipe ends when the child has ended.
    outWrite.reset();
    errWrite.reset();

    ErrorDrain errorDrain(errRead.get());
    if (!errorDrain.started()) {
        // Nobody reads standard error then: closing it makes the child's writes there fail
        // instead of blocking once the pipe is full.
        errRead.reset();
    }

    std::vector<std::string> collected;
    ConsoleLineSplitter splitter(collected);
    char buffer[kReadSize + 1];
    DWORD count = 0;
    // A failed read is the end of the output (the pipe is broken once the child has ended);
    // a successful read of nothing just goes on.
    while (ReadFile(outRead.get(), buffer, kReadSize, &count, nullptr)) {
        splitter.feed(buffer, count);
    }
    splitter.finish();
    outRead.reset();

    errorDrain.join();
    errRead.reset();

    WaitForSingleObject(processHandle.get(), INFINITE);
    processHandle.reset();
    threadHandle.reset();
    lines = std::move(collected);
    return true;
}

}  // namespace brassmill
