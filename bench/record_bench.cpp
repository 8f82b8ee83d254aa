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

#include "bench_process.h"
#include "compile/files/compile_record.h"
#include "compile/platform/file_services.h"
#include "tests/support/record_entries.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDrivers = 4;
constexpr int kRounds = 50;
constexpr int kStores = 2000;

std::string pluginName(int driver, int round) {
    return "p" + std::to_string(driver) + "_" + std::to_string(round) + ".sma";
}

}  // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("record-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "sources");
    brassmill::test::layOutProgramFolder(folder, STAND_IN_COMPILER, COMPILER_LIBRARY);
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
                if (bench::runQuietly(
                        {COMPILE_DRIVER, "--program-folder", programFolder, source}) != 0) {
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
            lost += brassmill::GetAgeFromDat(brassmill::ProgramFolder(programFolder),
                                             pluginName(driver, round)) == -1;
        }
    }
    std::printf("%d drivers x %d rounds: %d of %d records lost, %d drivers reported an error\n",
                kDrivers, kRounds, lost, kDrivers * kRounds, errors.load());
    std::printf("  %.2f s in all, %.1f ms per compile (4 at a time)\n", seconds,
                seconds * 1000.0 / (kDrivers * kRounds));

    // The lock alone, and one store of a record into the file the run left behind.
    const brassmill::ProgramFolder program(programFolder);
    const std::string recordFile = program.recordFile();
    std::vector<double> lockTimes;
    std::vector<double> storeTimes;
    for (int i = 0; i < kStores; ++i) {
        auto begin = Clock::now();
        { const brassmill::FileLock lock(recordFile); }
        lockTimes.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        begin = Clock::now();
        brassmill::SetAgeToDat(program, "p0_0.sma", i);
        storeTimes.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    std::printf(
        "  the lock adds %.1f us per store (median, nobody else holding it); "
        "a whole store takes %.1f us\n",
        bench::median(lockTimes), bench::median(storeTimes));
    fs::remove_all(folder);
    return lost == 0 && errors == 0 ? 0 : 1;
}
