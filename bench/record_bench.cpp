// Concurrent compiles in one program folder: four drivers compiling different plugins, 50 rounds
// each, then the records that are missing from compile.dat and the drivers that reported an
// error. Beside it, what the lock that serialises the stores costs: one store with and without
// another process holding nothing, timed inside this process.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "compile/compile_record.h"
#include "compile/file_services.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDrivers = 4;
constexpr int kRounds = 50;
constexpr int kStores = 2000;

// Runs a program with its output thrown away; its exit status, or -1.
int run(const std::vector<std::string>& arguments) {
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
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string pluginName(int driver, int round) {
    return "p" + std::to_string(driver) + "_" + std::to_string(round) + ".sma";
}

}  // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("record-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "sources");
    fs::copy_file(STAND_IN_COMPILER, folder / "amxxpc.exe");
    const std::string programFolder = (folder / "").string();
    for (int driver = 0; driver < kDrivers; ++driver) {
        for (int round = 0; round < kRounds; ++round) {
            std::ofstream(folder / "sources" / pluginName(driver, round)) << "x";
        }
    }

    std::atomic<int> errors{0};
    const auto start = Clock::now();
    std::vector<std::thread> drivers;
    for (int driver = 0; driver < kDrivers; ++driver) {
        drivers.emplace_back([&, driver] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string source =
                    (folder / "sources" / pluginName(driver, round)).string();
                if (run({COMPILE_DRIVER, "--program-folder", programFolder, source}) != 0) {
                    ++errors;
                }
            }
        });
    }
    for (auto& driver : drivers) {
        driver.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int lost = 0;
    for (int driver = 0; driver < kDrivers; ++driver) {
        for (int round = 0; round < kRounds; ++round) {
            lost += brassmill::GetAgeFromDat(programFolder, pluginName(driver, round)) == -1;
        }
    }
    std::printf("%d drivers x %d rounds: %d of %d records lost, %d drivers reported an error\n",
                kDrivers, kRounds, lost, kDrivers * kRounds, errors.load());
    std::printf("  %.2f s in all, %.1f ms per compile (4 at a time)\n", seconds,
                seconds * 1000.0 / (kDrivers * kRounds));

    // The lock alone, and one store of a record into the file the run left behind.
    const std::string recordFile = programFolder + "compile.dat";
    std::vector<double> lockTimes;
    std::vector<double> storeTimes;
    for (int i = 0; i < kStores; ++i) {
        auto begin = Clock::now();
        { const brassmill::FileLock lock(recordFile); }
        lockTimes.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        begin = Clock::now();
        brassmill::SetAgeToDat(programFolder, "p0_0.sma", i);
        storeTimes.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    std::printf(
        "  the lock adds %.1f us per store (median, nobody else holding it); "
        "a whole store takes %.1f us\n",
        median(lockTimes), median(storeTimes));
    fs::remove_all(folder);
    return lost == 0 && errors == 0 ? 0 : 1;
}
