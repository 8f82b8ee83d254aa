#pragma once

// Whether processes a test started (or had started) still run: a compile must leave none behind.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "compile/platform/unique_handle_win32.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <system_error>
#endif

namespace brassmill::test {

#ifdef _WIN32
inline bool processRunning(long pid) {
    const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

inline void endProcess(long pid) {
    const UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
    if (process) {
        TerminateProcess(process.get(), 1);
    }
}
#else
// A process that has ended but is not yet reaped (its parent is gone) no longer runs.
inline bool processRunning(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto nameEnd = text.rfind(") ");
    return nameEnd != std::string::npos && nameEnd + 2 < text.size() && text[nameEnd + 2] != 'Z' &&
           text[nameEnd + 2] != 'X';
}

inline void endProcess(long pid) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// Runs the action in a child process that, when we are root, has become an ordinary user, so
// that permissions bind it; gives the child's exit status.
template <typename Action>
int asOrdinaryUser(Action&& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(99);
        }
        ::_exit(action());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The wait status of a child process of ours once it has ended, or -1 when it has not ended
// after a while (then it is killed: a test must fail, not hang, on a program that waits for ever).
inline int waitForExit(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (reaped == pid) {
        return status;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// The processes now running the program file at `program` (found by their executable).
inline std::vector<long> processesOf(const std::filesystem::path& program) {
    std::vector<long> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code linkError;
        const auto exe = std::filesystem::read_symlink(entry->path() / "exe", linkError);
        if (!linkError && std::filesystem::equivalent(exe, program, linkError) &&
            processRunning(std::stol(name))) {
            found.push_back(std::stol(name));
        }
    }
    return found;
}
#endif

// The processes of `pids` that still run after they were given a while to end (a killed process
// takes a moment); each is ended then, so that a failed test leaves none behind either.
inline std::vector<long> stillRunning(const std::vector<long>& pids) {
    std::vector<long> running;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const long pid : pids) {
        while (processRunning(pid) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (processRunning(pid)) {
            running.push_back(pid);
            endProcess(pid);
        }
    }
    return running;
}

}  // namespace brassmill::test
