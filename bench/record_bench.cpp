// Concurrent compiles in one program folder: four drivers compiling different plugins, 50 rounds
// each, then the records that are missing from compile.dat and the drivers that reported an
// error. Beside it, what the lock that serialises the stores costs: one store with and without
// another process holding nothing, timed inside this process. Last, one check of a plugin that
// is compiled already, with its record behind 9 and behind 9,999 others in compile.dat: inside
// this process and as a whole driver run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "compile/compile_commands.h"
#include "compile/files/compile_record.h"
#include "compile/platform/file_services.h"
#include "plugin_fixture.h"
#include "tests/support/log_lines.h"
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

double threadCpuMs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One already-compiled check of a plugin that includes a real-size include tree, with
// compile.dat holding `records` records, the plugin's own last (where finding it costs the most):
// medians of the compile command inside this process (wall and processor time) and of a whole
// driver run.
void benchCheckAmongRecords(const fs::path& folder) {
    fs::create_directories(folder / "sources");
    brassmill::test::layOutProgramFolder(folder, STAND_IN_COMPILER, COMPILER_LIBRARY);
    const std::string programFolder = (folder / "").string();
    const std::string source = (folder / "sources" / "checked.sma").string();
    // A plugin as authors write them, its include tree read by the stand-in and digested by us.
    std::ofstream(source, std::ios::binary) << bench::writePluginFixture(folder / "include");
    bench::timedRun({COMPILE_DRIVER, "--program-folder", programFolder, source});
    const brassmill::ProgramFolder program(programFolder);
    const std::string ownRecord = brassmill::test::readBytes(program.recordFile()).value_or("");
    const std::string lineEnd = ownRecord.find("\r\n") != std::string::npos ? "\r\n" : "\n";

    std::printf("\n%-34s %9s %11s %10s %10s\n", "one already compiled check", "core ms",
                "core cpu ms", "driver ms", "driver cpu");
    for (const int records : {10, 10000}) {
        std::string text;
        for (int i = 1; i < records; ++i) {
            const std::string number = std::to_string(100000 + i);
            text += "[other" + number + ".sma]" + lineEnd + "Age=" + number + lineEnd +
                    "Digest=00000000" + number + "00" + lineEnd + "Plugin=11111111" + number +
                    "11" + lineEnd;
        }
        brassmill::test::writeBytes(program.recordFile(), text + ownRecord);
        std::vector<double> wall;
        std::vector<double> cpu;
        for (int i = 0; i < 200; ++i) {
            brassmill::LineListLog log;
            const double cpuStart = threadCpuMs();
            const auto start = Clock::now();
            brassmill::runCompilePreparation(
                {program, brassmill::Banner::Long, brassmill::PickedSource(program, source)}, log);
            wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            cpu.push_back(threadCpuMs() - cpuStart);
            if (std::find(log.lines.begin(), log.lines.end(), "// Already compiled.") ==
                log.lines.end()) {
                std::fprintf(stderr, "the plugin did not count as already compiled\n");
                std::exit(1);
            }
        }
        std::vector<double> driverWall;
        std::vector<double> driverCpu;
        for (int i = 0; i < 25; ++i) {
            const bench::RunTime time =
                bench::timedRunWithCpu({COMPILE_DRIVER, "--program-folder", programFolder, source});
            driverWall.push_back(time.wallMs);
            driverCpu.push_back(time.cpuMs);
        }
        std::printf("%-34s %9.2f %11.2f %10.2f %10.2f\n",
                    (std::to_string(records) + " records").c_str(), bench::median(wall),
                    bench::median(cpu), bench::median(driverWall), bench::median(driverCpu));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder =
        fs::temp_directory_path() / ("record-bench-" + std::to_string(::getpid()));
    const fs::path checkFolder = folder.string() + "-check";
    // "check" runs only the already-compiled check among many records.
    if (argc > 1 && std::string(argv[1]) == "check") {
        benchCheckAmongRecords(checkFolder);
        fs::remove_all(checkFolder);
        return 0;
    }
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
    benchCheckAmongRecords(checkFolder);
    fs::remove_all(checkFolder);
    return lost == 0 && errors == 0 ? 0 : 1;
}
