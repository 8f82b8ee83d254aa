// A whole folder through the driver: 20 plugins whose compile takes 200 ms each, with one job
// against two. Each run starts from a program folder without plugins or records, and the runs
// alternate so a drift in the machine's speed touches both alike. Medians of wall-clock time.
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

#include "bench_process.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kPlugins = 20;
constexpr int kCompileMs = 200;

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / "brassmill-batch-bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "sources");
    brassmill::test::layOutProgramFolder(folder, STAND_IN_COMPILER, COMPILER_LIBRARY);
    std::ofstream(folder / "stand_in.cfg") << "STAND_IN_SLEEP_MS=" << kCompileMs << "\n";
    for (int i = 0; i < kPlugins; ++i) {
        std::ofstream(folder / "sources" / ("plugin" + std::to_string(i) + ".sma"))
            << std::string(20000, 'x');
    }
    const std::string programFolder = folder.string() + "/";

    std::vector<double> oneJob;
    std::vector<double> twoJobs;
    std::vector<double> ratios;
    for (int i = 0; i < kRuns; ++i) {
        const auto timeWith = [&](const char* jobs) {
            // Without plugins and records every source counts as not compiled.
            fs::remove_all(folder / "compiled");
            fs::remove(folder / "compile.dat");
            return bench::timedRun({COMPILE_DRIVER, "--program-folder", programFolder, "--all",
                                    "--jobs", jobs, (folder / "sources").string()});
        };
        oneJob.push_back(timeWith("1"));
        twoJobs.push_back(timeWith("2"));
        ratios.push_back(oneJob.back() / twoJobs.back());
    }
    std::printf("%d plugins of %d ms each, median of %d runs\n", kPlugins, kCompileMs, kRuns);
    std::printf("%-10s %10s\n", "jobs", "wall ms");
    std::printf("%-10s %10.0f\n", "1", bench::median(oneJob));
    std::printf("%-10s %10.0f\n", "2", bench::median(twoJobs));
    std::printf("speed-up (median of run-by-run ratios): %.2fx\n", bench::median(ratios));
    fs::remove_all(folder);
    return 0;
}
