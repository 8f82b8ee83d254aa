#pragma once

// What the benchmarks that start programs share: a run with the output thrown away, and medians.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Runs a program (its path first) with no input and its standard output thrown away, until it
// ends; its exit status, or -1 when it could not start or did not end by itself. `usage`, when
// given, receives the processor time it used.
inline int runQuietly(const std::vector<std::string>& arguments, struct rusage* usage = nullptr) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    ::wait4(pid, &status, 0, usage);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How long a run took: wall-clock time, and the processor time the program used (what a busy
// machine does not inflate), in milliseconds.
struct RunTime {
    double wallMs = 0;
    double cpuMs = 0;
};

// runQuietly timed, with the program's processor time; a run that fails ends the benchmark.
inline RunTime timedRunWithCpu(const std::vector<std::string>& arguments) {
    struct rusage usage {};
    const auto start = std::chrono::steady_clock::now();
    const int status = runQuietly(arguments, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (status != 0) {
        std::fprintf(stderr, "%s failed\n", arguments.front().c_str());
        std::exit(1);
    }
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            ms(usage.ru_utime) + ms(usage.ru_stime)};
}

// runQuietly timed, in milliseconds; a run that fails ends the benchmark.
inline double timedRun(const std::vector<std::string>& arguments) {
    return timedRunWithCpu(arguments).wallMs;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace bench
