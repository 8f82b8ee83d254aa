// A whole folder through the driver: 20 plugins whose compile takes 200 ms each, with one job
// against two. Each run starts from a program folder without plugins or records, and the runs
// alternate so a drift in the machine's speed touches both alike. Medians of wall-clock time.
// Then a folder of 2,000 plugins that are all compiled already, where what the driver does
// itself is all there is: its time must grow with the number of plugins, not its square. Last,
// such a folder of plugins that include a real-size include tree, against the same without.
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
#include "plugin_fixture.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kPlugins = 20;
constexpr int kCompileMs = 200;

constexpr int kManyPlugins = 2000;

// --all over a folder of plugins that are all compiled already: wall-clock and processor time,
// medians of a few runs, for the whole folder and for half of it.
void benchAlreadyCompiled(const fs::path& folder) {
    const std::string programFolder = folder.string() + "/";
    fs::remove_all(folder / "compiled");
    fs::remove(folder / "compile.dat");
    fs::remove(folder / "stand_in.cfg");
    for (const std::string part : {"half", "rest"}) {
        fs::create_directories(folder / part);
    }
    for (int i = 0; i < kManyPlugins; ++i) {
        const std::string name = "many" + std::to_string(10000 + i) + ".sma";
        std::ofstream(folder / (i % 2 == 0 ? "half" : "rest") / name)
            << "// plugin " << i << "\npublic plugin_init() {}\n";
    }
    const auto all = [&](bool whole) {
        std::vector<std::string> arguments = {COMPILE_DRIVER, "--program-folder", programFolder,
                                              "--all", (folder / "half").string()};
        if (whole) {
            arguments.push_back((folder / "rest").string());
        }
        return arguments;
    };
    bench::timedRun(all(true));  // compiles and records every plugin
    std::printf("\n%-34s %10s %10s\n", "already compiled, --all", "wall ms", "cpu ms");
    for (const bool whole : {false, true}) {
        std::vector<double> wall;
        std::vector<double> cpu;
        for (int i = 0; i < kRuns; ++i) {
            const bench::RunTime time = bench::timedRunWithCpu(all(whole));
            wall.push_back(time.wallMs);
            cpu.push_back(time.cpuMs);
        }
        const int plugins = whole ? kManyPlugins : kManyPlugins / 2;
        std::printf("%-34s %10.0f %10.0f\n", (std::to_string(plugins) + " plugins").c_str(),
                    bench::median(wall), bench::median(cpu));
    }
}

// --all over 2,000 plugins that are all compiled already and each include amxmodx and amxmisc
// (24 include files of 420 KB in the compiler's include folder, nested two levels), against the
// same plugins without those two lines. The runs alternate; medians, and the median of the
// run-by-run ratios. With `keep` the folder stays, for strace or perf to run the driver over.
void benchAlreadyCompiledWithIncludes(const fs::path& folder, bool keep = false) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    brassmill::test::layOutProgramFolder(folder, STAND_IN_COMPILER, COMPILER_LIBRARY);
    bench::writeFixtureIncludes(folder / "include");
    const std::string includes = "#include <amxmodx>\n#include <amxmisc>\n\n";
    for (const std::string kind : {"with", "without"}) {
        fs::create_directories(folder / kind);
        for (int i = 0; i < kManyPlugins; ++i) {
            const std::string name = kind + std::to_string(10000 + i) + ".sma";
            std::ofstream(folder / kind / name, std::ios::binary)
                << (kind == "with" ? includes : std::string()) << "// plugin " << i << "\n"
                << bench::fixtureText("plugin", 2 * 1024);
        }
    }
    const auto all = [&](const std::string& kind) {
        return std::vector<std::string>{COMPILE_DRIVER, "--program-folder", folder.string() + "/",
                                        "--all", (folder / kind).string()};
    };
    bench::timedRun(all("with"));  // compiles and records every plugin
    bench::timedRun(all("without"));
    std::vector<double> wall[2];
    std::vector<double> cpu[2];
    std::vector<double> ratios;
    for (int i = 0; i < kRuns; ++i) {
        for (const int with : {1, 0}) {
            const bench::RunTime time = bench::timedRunWithCpu(all(with == 1 ? "with" : "without"));
            wall[with].push_back(time.wallMs);
            cpu[with].push_back(time.cpuMs);
        }
        ratios.push_back(wall[1].back() / wall[0].back());
    }
    std::printf("\n%-34s %10s %10s\n", "already compiled, --all, 2000", "wall ms", "cpu ms");
    std::printf("%-34s %10.0f %10.0f\n", "24 include files each", bench::median(wall[1]),
                bench::median(cpu[1]));
    std::printf("%-34s %10.0f %10.0f\n", "no include files", bench::median(wall[0]),
                bench::median(cpu[0]));
    std::printf("with against without (median of run-by-run ratios): %.2fx\n",
                bench::median(ratios));
    if (keep) {
        std::printf("kept: %s (the plugins in with/ and without/)\n", folder.string().c_str());
    } else {
        fs::remove_all(folder);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // "includes" runs only the comparison with include files; "includes --keep" leaves its
    // program folder.
    if (argc > 1 && std::string(argv[1]) == "includes") {
        benchAlreadyCompiledWithIncludes(
            fs::temp_directory_path() / "brassmill-batch-bench-includes",
            argc > 2 && std::string(argv[2]) == "--keep");
        return 0;
    }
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
    benchAlreadyCompiled(folder);
    fs::remove_all(folder);
    benchAlreadyCompiledWithIncludes(fs::temp_directory_path() / "brassmill-batch-bench-includes");
    return 0;
}
