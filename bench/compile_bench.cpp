// One compile through the driver (copy, record, runner, log) against the stand-in compiler run
// directly with the same command line, at a few compile durations. The compile command is also
// timed inside this process, which shows the core's own cost apart from starting the driver.
// Medians of wall-clock time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compile/compile_commands.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 25;

// Runs a program with its output thrown away; the time until it has ended, in milliseconds.
double timedRun(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto end = Clock::now();
    ::posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / "brassmill-compile-bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "compiled");
    fs::create_directories(folder / "sources");
    fs::copy_file(STAND_IN_COMPILER, folder / "amxxpc.exe");
    std::ofstream(folder / "amxxpc32.so").flush();  // the compiler's library, as it expects
    std::ofstream(folder / "sources" / "bench.sma") << std::string(20000, 'x');
    fs::copy_file(folder / "sources" / "bench.sma", folder / "bench.sma");
    const std::string programFolder = folder.string() + "/";
    // The compiler run directly finds its library in its current directory, as the driver
    // starts it.
    fs::current_path(folder);

    std::printf("%-14s %10s %10s %8s %10s %8s\n", "compile takes", "direct ms", "core ms", "ratio",
                "driver ms", "ratio");
    for (const char* sleepMs : {"0", "100", "500"}) {
        ::setenv("STAND_IN_SLEEP_MS", sleepMs, 1);
        ::setenv("STAND_IN_LINES", "40", 1);
        std::vector<double> direct;
        std::vector<double> core;
        std::vector<double> driver;
        for (int i = 0; i < kRuns; ++i) {
            direct.push_back(timedRun({programFolder + "amxxpc.exe", programFolder + "bench.sma",
                                       "-o" + programFolder + "compiled/bench.amxx"}));
            // Without its record the plugin counts as not compiled, so the driver compiles.
            fs::remove(folder / "compile.dat");
            driver.push_back(timedRun({COMPILE_DRIVER, "--program-folder", programFolder,
                                       (folder / "sources" / "bench.sma").string()}));
            fs::remove(folder / "compile.dat");
            brassmill::LineListLog log;
            const auto start = Clock::now();
            brassmill::runCompilePreparation(programFolder, brassmill::Banner::Long,
                                             (folder / "sources" / "bench.sma").string(), log);
            core.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const double d = median(direct);
        const double c = median(core);
        const double r = median(driver);
        std::printf("%-14s %10.2f %10.2f %8.3f %10.2f %8.3f\n",
                    (std::string(sleepMs) + " ms").c_str(), d, c, c / d, r, r / d);
    }
    fs::remove_all(folder);
    return 0;
}
