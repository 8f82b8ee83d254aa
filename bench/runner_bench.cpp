// Throughput and peak memory of GetConsoleOutput against a plain reader of the same child:
// the baseline reads 64 KiB at a time into one buffer and splits nothing.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "compile/platform/console_runner.h"

// Runs the same child under two readers and prints how they compare. Both readers take a size in
// MiB and return the bytes of standard output they saw, so the timing and memory helpers accept
// either one. Peak memory is measured first, each reader in its own forked process; timing then
// runs in this process, and the two byte counts must agree before a row is printed.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 3;
const int kSizesMiB[] = {16, 32, 64};

brassmill::ConsoleCommand childCommand(int mib) {
    return {RUNNER_CHILD, {"flood", std::to_string(mib)}};
}

// The baseline: the same child, both pipes polled, 64 KiB reads, standard output kept whole.
std::size_t readWithLargeReads(int mib) {
    int out[2];
    int err[2];
    // The flag closes the original pipe ends in the child at exec, while the copies made by dup2
    // stay open as 1 and 2. With the parent's write ends closed too, end of file arrives once the
    // child's copies are gone.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const std::string size = std::to_string(mib);
    char flood[] = "flood";
    char* argv[] = {const_cast<char*>(RUNNER_CHILD), flood, const_cast<char*>(size.c_str()),
                    nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, RUNNER_CHILD, &actions, nullptr, argv, environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);

    std::string kept;
    std::vector<char> buffer(64 * 1024);
    // Standard error is drained as well, though its bytes are dropped: a child blocked on a full
    // pipe there would stop writing standard output too.
    pollfd watched[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        if (::poll(watched, 2, -1) < 0) {
            continue;
        }
        for (pollfd& pipe : watched) {
            if (pipe.revents == 0) {
                continue;
            }
            const ssize_t count = ::read(pipe.fd, buffer.data(), buffer.size());
            if (count <= 0) {
                ::close(pipe.fd);
                // poll skips negative descriptors and sets their revents to 0, so a finished pipe
                // drops out and the loop ends when both are -1.
                pipe.fd = -1;
            } else if (&pipe == &watched[0]) {
                kept.append(buffer.data(), static_cast<std::size_t>(count));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return kept.size();
}

std::size_t readWithRunner(int mib) {
    std::vector<std::string> lines;
    const brassmill::ConsoleLineSink collect = [&lines](std::string_view line) {
        // The line is copied because the view is only used during the call; these copies are part
        // of the measured memory.
        lines.emplace_back(line);
    };
    if (!brassmill::GetConsoleOutput(childCommand(mib), collect)) {
        std::fprintf(stderr, "runner could not start %s\n", RUNNER_CHILD);
        std::exit(1);
    }
    std::size_t bytes = 0;
    for (const std::string& line : lines) {
        // The sum restores what splitting removed, so it can be compared with the baseline's raw
        // count.
        bytes += line.size() + 2;  // the CR LF the child wrote
    }
    return bytes;
}

template <typename Read>
double bestSeconds(Read&& read, int mib, std::size_t& bytes) {
    double best = 1e30;
    for (int run = 0; run < kRepeats; ++run) {
        const auto start = Clock::now();
        // Overwritten by each run, so the caller gets the last run's count beside the fastest
        // time.
        bytes = read(mib);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // The colon check rejects longer names that merely begin with the field. From "VmRSS:
        // 5120 kB" stol skips the blanks, stops at the unit and gives 5120.
        if (line.compare(0, length, field) == 0 && line[length] == ':') {
            return std::stol(line.substr(length + 1));
        }
    }
    return -1;
}

// Runs one read in a forked process, so freed memory of earlier runs cannot hide its peak, and
// prints how far the resident size rose above where it started.
template <typename Read>
void printPeakMemory(const char* name, Read&& read, int mib) {
    // Text still buffered at the fork would be printed twice, once by each process.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Restart the high-water mark at the current resident size.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKiB("VmRSS");
        const std::size_t bytes = read(mib);
        const long peak = statusKiB("VmHWM");
        // With 4096 KiB before and a peak of 135168 KiB the extra is 128 MiB; for 64 MiB captured
        // that prints as 2.00x.
        const double extraMiB = (peak - before) / 1024.0;
        const double capturedMiB = bytes / (1024.0 * 1024.0);
        std::printf("%-28s %8.1f MiB captured  %8.1f MiB peak extra  %5.2fx\n", name, capturedMiB,
                    extraMiB, extraMiB / capturedMiB);
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

int main() {
    std::printf("child: %s, N MiB of 80-byte lines to stdout and N MiB to stderr, interleaved\n\n",
                RUNNER_CHILD);

    std::printf("peak resident memory, 64 MiB of output:\n");
    printPeakMemory("GetConsoleOutput (lines)", readWithRunner, 64);
    printPeakMemory("baseline (one buffer)", readWithLargeReads, 64);

    std::printf("\nthroughput of stdout, best of %d runs:\n", kRepeats);
    std::printf("%8s  %12s %10s %10s  %12s %10s %10s  %7s\n", "MiB", "runner s", "MiB/s",
                "s per MiB", "baseline s", "MiB/s", "s per MiB", "ratio");
    for (const int mib : kSizesMiB) {
        std::size_t runnerBytes = 0;
        std::size_t baselineBytes = 0;
        const double runner = bestSeconds(readWithRunner, mib, runnerBytes);
        const double baseline = bestSeconds(readWithLargeReads, mib, baselineBytes);
        // Unequal counts mean the readers did not handle the same output, so their times cannot be
        // compared.
        if (runnerBytes != baselineBytes) {
            std::fprintf(stderr, "runner saw %zu bytes, baseline %zu\n", runnerBytes,
                         baselineBytes);
            return 1;
        }
        // The ratio is runner time over baseline time: 0.060 s against 0.040 s prints 1.50x, so
        // above 1 the runner is slower.
        std::printf("%8d  %12.3f %10.1f %10.5f  %12.3f %10.1f %10.5f  %6.2fx\n", mib, runner,
                    mib / runner, runner / mib, baseline, mib / baseline, baseline / mib,
                    runner / baseline);
    }
    return 0;
}
