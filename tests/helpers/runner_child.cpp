// A console program for the runner tests. Its arguments are steps, done in order:
//   out TEXT          write TEXT to standard output; \r \n \t \0 \\ and \xNN are decoded
//   raw TEXT          write TEXT as it is, then a line end
//   slow TEXT SIZE    the same, SIZE bytes at a time with a short pause after each
//   err COUNT         write COUNT bytes of "stderr!" text to standard error
//   flood MIB         write MIB mebibytes (to the next whole line) of 80-byte compiler lines to
//                     standard output and as much to standard error, interleaved in blocks of
//                     about a page, as a chatty console program does
//   fds               write "stdin: eof|data|closed" and "open: <descriptors 0..1023>"; on
//                     Windows "stdin: none|eof|data|closed" and "open: <standard handles 0..2>"
//   cwd               write the current directory (UTF-8) and a line end
//   env NAME          write the environment variable NAME's value, or "(none)", and a line end
//   mark PATH         create the file PATH (UTF-8), to tell a test how far the child has got
//   pid PATH          write this process's id to the file PATH (UTF-8), whole once it is there
//   await PATH        wait until the file PATH (UTF-8) exists
//   run N PROGRAM ARG...    start PROGRAM with the N arguments after it, with our standard
//                     output and error, and wait for it to end, as a wrapper script that does not
//                     exec the program does; then go on with the next step
//   start N PROGRAM ARG...  the same, but with none of our streams, and without waiting: it may
//                     outlive this program
//   leave N PROGRAM ARG...  with our streams, without waiting: it holds our output open
//   detach N PROGRAM ARG... the same, in a session (on Windows a process group) of its own
//   daemon N PROGRAM ARG... as a daemon starts: in a session of its own, by a process that ends
//                     at once (so it is nobody's child of ours), with none of our streams
//   breakaway N PROGRAM ARG... as a daemon, and on Windows asking to leave the job it runs in
//                     too; where the job refuses that, started as a daemon all the same, as
//                     programs that ask do
//   file PATH TEXT    write TEXT to the file PATH (UTF-8), replacing what was there
//   sleep MS          wait MS milliseconds
//   exit CODE         end with that exit code
//   crash             end at once as a crash does (killed by SIGKILL; status 0xC0000005)
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <filesystem>
#include <fstream>
#include <optional>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "compile/text/utf8_path.h"
#include "tests/support/escapes.h"

namespace {
using brassmill::pathFromUtf8;

// Standard output is 1 and standard error 2, on Windows too; bytes go out untranslated.
#ifdef _WIN32
bool writeAll(int fd, const char* bytes, std::size_t count) {
    const HANDLE stream = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(stream, bytes, static_cast<DWORD>(count), &written, nullptr) ||
            written == 0) {
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}
#else
bool writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}
#endif

bool writeInPieces(int fd, const std::string& bytes, std::size_t pieceSize) {
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
        const std::size_t count = std::min(pieceSize, bytes.size() - at);
        if (!writeAll(fd, bytes.data() + at, count)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool writeErrorText(std::size_t count) {
    const std::string pattern = "stderr!";
    std::string bytes;
    while (bytes.size() < count) {
        bytes += pattern;
    }
    bytes.resize(count);
    return writeAll(2, bytes.data(), bytes.size());
}

bool flood(std::size_t mebibytes) {
    constexpr std::size_t kLineLength = 80;
    // Whole lines only, so the output ends with a line end.
    const std::size_t total = ((mebibytes << 20) + kLineLength - 1) / kLineLength * kLineLength;
    constexpr std::size_t kLinesPerBlock = 51;
    std::string outBlock;
    for (std::size_t line = 0; line < kLinesPerBlock; ++line) {
        std::string text =
            "plugin.sma(" + std::to_string(line + 1) + ") : warning 217: loose indentation";
        text.resize(kLineLength - 2, '.');
        outBlock += text + "\r\n";
    }
    const std::string errBlock(outBlock.size(), 'e');
    for (std::size_t done = 0; done < total;) {
        const std::size_t count = std::min(outBlock.size(), total - done);
        if (!writeAll(1, outBlock.data(), count) || !writeAll(2, errBlock.data(), count)) {
            return false;
        }
        done += count;
    }
    return true;
}

#ifdef _WIN32
bool reportDescriptors() {
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const auto present = [](HANDLE handle) {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    };
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string report;
    if (!present(input)) {
        report = "stdin: none\n";
    } else {
        char probe;
        DWORD got = 0;
        const BOOL read = ReadFile(input, &probe, 1, &got, nullptr);
        report = !read ? "stdin: closed\n" : got == 0 ? "stdin: eof\n" : "stdin: data\n";
    }
    report += "open:";
    for (int i = 0; i < 3; ++i) {
        if (present(GetStdHandle(standard[i]))) {
            report += ' ' + std::to_string(i);
        }
    }
    report += '\n';
    return writeAll(1, report.data(), report.size());
}
#else
bool reportDescriptors() {
    char probe;
    const ssize_t got = ::read(0, &probe, 1);
    std::string report = got == 0 ? "stdin: eof\n" : got > 0 ? "stdin: data\n" : "stdin: closed\n";
    report += "open:";
    for (int fd = 0; fd < 1024; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            report += ' ' + std::to_string(fd);
        }
    }
    report += '\n';
    return writeAll(1, report.data(), report.size());
}
#endif

// Platform differences beyond the standard streams.
#ifdef _WIN32
void crash() {
    TerminateProcess(GetCurrentProcess(), 0xC0000005);
}
#else
void crash() {
    ::kill(::getpid(), SIGKILL);
}
#endif

bool writePid(const std::string& path) {
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const long pid = ::getpid();
#endif
    // Under another name first, so that a reader never sees the file without its number.
    const std::filesystem::path whole = pathFromUtf8(path);
    std::filesystem::path partial = whole;
    partial += ".partial";
    if (!(std::ofstream(partial) << pid)) {
        return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, whole, error);
    return !error;
}

bool awaitFile(const std::string& path) {
    while (!std::filesystem::exists(pathFromUtf8(path))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// How the "run", "start", "leave", "detach", "daemon" and "breakaway" steps start a program.
enum class Start { Run, Start, Leave, Detach, Daemon, Breakaway };

bool takesOurStreams(Start how) {
    return how == Start::Run || how == Start::Leave || how == Start::Detach;
}

// Starts a program with these arguments, as `how` says.
#ifdef _WIN32
bool startProgram(char** argv, int count, Start how) {
    const bool ourStreams = takesOurStreams(how);
    std::wstring commandLine;
    for (int i = 0; i < count; ++i) {
        const std::u16string wide = pathFromUtf8(argv[i]).u16string();
        commandLine += (i == 0 ? L"\"" : L" \"") + std::wstring(wide.begin(), wide.end()) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (ourStreams) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process{};
    const DWORD flags = (ourStreams ? 0 : DETACHED_PROCESS) |
                        (how == Start::Detach || how == Start::Daemon || how == Start::Breakaway
                             ? CREATE_NEW_PROCESS_GROUP
                             : 0);
    const auto create = [&](DWORD extraFlags) {
        return CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr,
                              ourStreams ? TRUE : FALSE, flags | extraFlags, nullptr, nullptr,
                              &startup, &process) != FALSE;
    };
    bool started = create(how == Start::Breakaway ? CREATE_BREAKAWAY_FROM_JOB : 0);
    if (!started && how == Start::Breakaway && GetLastError() == ERROR_ACCESS_DENIED) {
        started = create(0);  // the job would not let it go
    }
    if (!started) {
        return false;
    }
    if (how == Start::Run) {
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
#else
bool startProgram(char** argv, int count, Start how) {
    // Nothing holds a process here as a job does: leaving the session is the way out.
    if (how == Start::Daemon || how == Start::Breakaway) {
        // The middle process makes the session and ends once it has started the daemon.
        const pid_t middle = ::fork();
        if (middle == 0) {
            ::setsid();
            ::_exit(startProgram(argv, count, Start::Start) ? 0 : 1);
        }
        int status = 0;
        return middle > 0 && ::waitpid(middle, &status, 0) == middle && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }
    std::vector<char*> arguments(argv, argv + count);
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!takesOurStreams(how)) {
        for (int fd = 0; fd < 3; ++fd) {
            ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        }
    }
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    if (how == Start::Detach) {
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    }
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, argv[0], &actions, &attributes, arguments.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        return false;
    }
    int status = 0;
    return how != Start::Run || ::waitpid(pid, &status, 0) == pid;
}
#endif

// The start step named `step`, if it is one.
std::optional<Start> startStep(const std::string& step) {
    const std::pair<const char*, Start> steps[] = {
        {"run", Start::Run},       {"start", Start::Start},   {"leave", Start::Leave},
        {"detach", Start::Detach}, {"daemon", Start::Daemon}, {"breakaway", Start::Breakaway}};
    for (const auto& [name, how] : steps) {
        if (step == name) {
            return how;
        }
    }
    return std::nullopt;
}

bool writeCurrentDirectory() {
    const std::u8string folder = std::filesystem::current_path().u8string();
    const std::string line = std::string(folder.begin(), folder.end()) + "\n";
    return writeAll(1, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = false;
        if (step == "out" && hasValue) {
            const std::string bytes = brassmill::test::decodeEscapes(argv[++i]);
            ok = writeAll(1, bytes.data(), bytes.size());
        } else if (step == "raw" && hasValue) {
            const std::string bytes = std::string(argv[++i]) + "\n";
            ok = writeAll(1, bytes.data(), bytes.size());
        } else if (step == "slow" && i + 2 < argc) {
            const std::string bytes = brassmill::test::decodeEscapes(argv[++i]);
            const long pieceSize = std::strtol(argv[++i], nullptr, 10);
            ok = pieceSize > 0 && writeInPieces(1, bytes, static_cast<std::size_t>(pieceSize));
        } else if (step == "err" && hasValue) {
            ok = writeErrorText(std::strtoul(argv[++i], nullptr, 10));
        } else if (step == "flood" && hasValue) {
            ok = flood(std::strtoull(argv[++i], nullptr, 10));
        } else if (step == "fds") {
            ok = reportDescriptors();
        } else if (step == "cwd") {
            ok = writeCurrentDirectory();
        } else if (step == "env" && hasValue) {
            const char* value = std::getenv(argv[++i]);
            const std::string line = std::string(value != nullptr ? value : "(none)") + "\n";
            ok = writeAll(1, line.data(), line.size());
        } else if (step == "mark" && hasValue) {
            ok = static_cast<bool>(std::ofstream(pathFromUtf8(argv[++i])));
        } else if (step == "sleep" && hasValue) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[++i])));
            ok = true;
        } else if (step == "pid" && hasValue) {
            ok = writePid(argv[++i]);
        } else if (step == "await" && hasValue) {
            ok = awaitFile(argv[++i]);
        } else if (const auto how = startStep(step); how && i + 2 < argc) {
            const int count = std::atoi(argv[i + 1]) + 1;  // the program and its arguments
            ok = count > 0 && i + 1 + count < argc && startProgram(argv + i + 2, count, *how);
            i += 1 + count;
        } else if (step == "file" && i + 2 < argc) {
            ok = static_cast<bool>(std::ofstream(pathFromUtf8(argv[i + 1]), std::ios::binary)
                                   << argv[i + 2]);
            i += 2;
        } else if (step == "crash") {
            crash();
        } else if (step == "exit" && hasValue) {
            return std::atoi(argv[++i]);
        }
        if (!ok) {
            std::fprintf(stderr, "runner_child: step %d (%s) failed\n", i, step.c_str());
            return 100;
        }
    }
    return 0;
}
