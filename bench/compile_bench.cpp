// One compile through the driver (copy, record, runner, log) against the stand-in compiler run
// directly with the same command line, at a few compile durations. The compile command is also
// timed inside this process, which shows the core's own cost apart from starting the driver.
// Then the compile command of a plugin that is already compiled, where the core's own cost is
// all there is: a plugin without includes, and one with 30 include files totalling 1 MB, whose
// every byte is read to tell whether it changed. Medians of wall-clock time.
// Last, what Brassmill adds to one compile of a plugin as authors write them (bench/plugin_
// fixture.h: 26 include files, 570 KB): a whole driver run against the compiler's own run, in
// wall-clock and processor time, and each step it adds (copy, include scan and digest, the
// plugin's digest, the record) timed inside this process; and what it adds to each compile of
// a batch (--all) of such plugins. The processor time counts the compiler's watcher too: this
// process takes over what the driver leaves behind, and waits for it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "compile/files/include_folders.h"
#include "compile/files/source_digest.h"
#include "compile/platform/console_runner.h"
#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"
#include "plugin_fixture.h"
#include "tests/support/log_lines.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 25;

double threadCpuMs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The processor time of this process's children that have ended.
double childrenCpuMs() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Waits for what the last run left to end (a driver's watcher outlives it briefly, and comes to
// us as the subreaper), so that its processor time is counted.
void reapLeftBehind() {
    brassmill::endPreparedConsoleRuns();  // our own waiting watcher would be waited for ever
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
}

// A whole program run's wall-clock time, and the processor time of it and of all it started.
bench::RunTime timedRunWithAllCpu(const std::vector<std::string>& arguments) {
    const double before = childrenCpuMs();
    bench::RunTime run = bench::timedRunWithCpu(arguments);
    reapLeftBehind();
    run.cpuMs = childrenCpuMs() - before;
    return run;
}

struct CommandTime {
    double wallMs;
    double cpuMs;  // this thread's processor time: the figure a busy machine does not inflate
};

CommandTime timedCompileCommand(const std::string& programFolder, const std::string& editorText,
                                brassmill::LineListLog& log) {
    const brassmill::ProgramFolder program(programFolder);
    const double cpuStart = threadCpuMs();
    const auto start = Clock::now();
    brassmill::runCompilePreparation(
        {program, brassmill::Banner::Long, brassmill::PickedSource(program, editorText)}, log);
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return {wall, threadCpuMs() - cpuStart};
}

// Include text shaped like the compiler's own: comments, natives, stocks.
std::string includeText(int index, std::size_t size) {
    std::string text = "/* include file " + std::to_string(index) + " */\n";
    for (int line = 0; text.size() < size; ++line) {
        text += line % 10 == 0 ? "// functions of group " + std::to_string(line) + "\n"
                : line % 3 == 0
                    ? "native bench_native_" + std::to_string(line) + "(const name[], value);\n"
                    : "stock bench_stock_" + std::to_string(line) + "(a, b) { return a * b + " +
                          std::to_string(line) + "; }\n";
    }
    text.resize(size);
    return text;
}

// Times the compile command of a plugin that the record says is compiled: in this process, and
// as a whole driver run.
void benchAlreadyCompiled(const fs::path& folder) {
    constexpr int kIncludeFiles = 30;
    constexpr std::size_t kIncludeBytes = 1024 * 1024;
    const std::string programFolder = folder.string() + "/";
    fs::create_directories(folder / "include");
    std::string withIncludes;
    for (int i = 0; i < kIncludeFiles; ++i) {
        const std::string name = "bench_" + std::to_string(i);
        const std::size_t size =
            kIncludeBytes / kIncludeFiles + (i == 0 ? kIncludeBytes % kIncludeFiles : 0);
        std::ofstream(folder / "include" / (name + ".inc")) << includeText(i, size);
        withIncludes += "#include <" + name + ">\n";
    }
    std::ofstream(folder / "sources" / "plain.sma") << std::string(20000, 'x');
    std::ofstream(folder / "sources" / "includes.sma") << withIncludes << std::string(20000, 'x');

    std::printf("\n%-28s %10s %12s %10s\n", "already compiled", "core ms", "core cpu ms",
                "driver ms");
    const struct {
        const char* file;
        const char* label;
    } plugins[] = {{"plain.sma", "no includes, 20 KB"},
                   {"includes.sma", "30 includes, 1 MB + 20 KB"}};
    for (const auto& [plugin, label] : plugins) {
        const std::string editorText = (folder / "sources" / plugin).string();
        brassmill::LineListLog log;
        timedCompileCommand(programFolder, editorText, log);  // compiles and records
        timedCompileCommand(programFolder, editorText, log);
        if (std::find(log.lines.begin(), log.lines.end(), "// Already compiled.") ==
            log.lines.end()) {
            std::fprintf(stderr, "%s did not count as already compiled\n", plugin);
            std::exit(1);
        }
        std::vector<double> core;
        std::vector<double> coreCpu;
        for (int i = 0; i < kRuns * 8; ++i) {
            const CommandTime time = timedCompileCommand(programFolder, editorText, log);
            core.push_back(time.wallMs);
            coreCpu.push_back(time.cpuMs);
        }
        std::vector<double> driver;
        for (int i = 0; i < kRuns; ++i) {
            driver.push_back(
                bench::timedRun({COMPILE_DRIVER, "--program-folder", programFolder, editorText}));
        }
        std::printf("%-28s %10.2f %12.2f %10.2f\n", label, bench::median(core),
                    bench::median(coreCpu), bench::median(driver));
    }
}

// Median wall-clock milliseconds of a step run kRuns * 4 times.
template <typename Step>
double stepMs(const Step& step) {
    std::vector<double> times;
    for (int i = 0; i < kRuns * 4; ++i) {
        const auto start = Clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return bench::median(times);
}

void benchWhatACompileAdds(const fs::path& folder) {
    const std::string programFolder = folder.string() + "/";
    const fs::path source = folder / "sources" / "realistic.sma";
    std::ofstream(source, std::ios::binary) << bench::writePluginFixture(folder / "include");
    const std::string copy = programFolder + "realistic.sma";
    const std::string plugin = programFolder + "compiled/realistic.amxx";
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    ::unsetenv("STAND_IN_LINES");

    std::vector<double> directWall;
    std::vector<double> directCpu;
    std::vector<double> driverWall;
    std::vector<double> driverCpu;
    std::vector<double> commandWall;
    std::vector<double> commandCpu;
    for (int i = 0; i < kRuns; ++i) {
        // The compile command as the window program runs it, with no process of its own to start
        // and its watcher made and ready beforehand, as the window's is from its start: its
        // processor time is this thread's, the compiler's and the watcher's, making it included
        // (it is ended after the command, to be counted).
        fs::remove(folder / "compile.dat");
        brassmill::LineListLog log;
        brassmill::prepareConsoleRuns();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double childrenBefore = childrenCpuMs();
        const CommandTime command = timedCompileCommand(programFolder, source.string(), log);
        brassmill::endPreparedConsoleRuns();
        commandWall.push_back(command.wallMs);
        commandCpu.push_back(command.cpuMs + childrenCpuMs() - childrenBefore);
        const bench::RunTime direct =
            timedRunWithAllCpu({programFolder + "amxxpc.exe", copy, "-o" + plugin});
        directWall.push_back(direct.wallMs);
        directCpu.push_back(direct.cpuMs);
        // Without its record the plugin counts as not compiled, so the driver compiles.
        fs::remove(folder / "compile.dat");
        const bench::RunTime driver = timedRunWithAllCpu(
            {COMPILE_DRIVER, "--program-folder", programFolder, source.string()});
        driverWall.push_back(driver.wallMs);
        driverCpu.push_back(driver.cpuMs);
    }
    const double direct = bench::median(directWall);
    std::printf("\n%-40s %10s %10s\n", "one compile, 26 includes (570 KB)", "wall ms", "cpu ms");
    std::printf("%-40s %10.2f %10.2f\n", "the compiler alone", direct, bench::median(directCpu));
    std::printf("%-40s %10.2f %10.2f\n", "through the driver", bench::median(driverWall),
                bench::median(driverCpu));
    std::printf("%-40s %10.2f %10.2f\n", "  what the driver adds",
                bench::median(driverWall) - direct,
                bench::median(driverCpu) - bench::median(directCpu));
    std::printf("%-40s %10.2f %10.2f\n", "the compile command in this process",
                bench::median(commandWall), bench::median(commandCpu));
    std::printf("%-40s %10.2f %10.2f\n", "  what the compile command adds",
                bench::median(commandWall) - direct,
                bench::median(commandCpu) - bench::median(directCpu));

    const brassmill::ProgramFolder program(programFolder);
    const brassmill::IncludeSearch includeSearch =
        brassmill::compilerIncludeSearch(program, brassmill::folderOfPath(source.string()));
    const std::string digest = brassmill::sourceDigest(copy, includeSearch).text;
    const std::string pluginDigest = brassmill::fileDigest(plugin).value_or("");
    std::printf("%-40s %10s\n", "its steps, inside this process", "wall ms");
    std::printf("%-40s %10.2f\n", "  copy of the source",
                stepMs([&] { brassmill::copyFileReplacing(source.string(), copy); }));
    std::printf("%-40s %10.2f\n", "  include scan and digest",
                stepMs([&] { brassmill::sourceDigest(copy, includeSearch); }));
    std::printf("%-40s %10.2f\n", "  the plugin's digest",
                stepMs([&] { brassmill::fileDigest(plugin); }));
    std::printf(
        "%-40s %10.2f\n", "  the record, read and stored", stepMs([&] {
            brassmill::CompileRecords(program).find("realistic.sma");
            brassmill::storeCompileRecord(program, "realistic.sma", {1, digest, pluginDigest});
        }));
}

// A batch of plugins as authors write them, none compiled yet: one driver run with --all and one
// job against the compiler run on each, one after another. What the driver adds to each compile,
// median of runs that alternate.
void benchWhatABatchAdds(const fs::path& folder) {
    constexpr int kPlugins = 40;
    constexpr int kBatchRuns = 7;
    const std::string programFolder = folder.string() + "/";
    const fs::path batch = folder / "sources" / "batch";
    fs::create_directories(batch);
    const std::string text = bench::writePluginFixture(folder / "include");
    std::vector<std::string> names;
    for (int i = 0; i < kPlugins; ++i) {
        const std::string name = "batch" + std::to_string(i);
        std::ofstream(batch / (name + ".sma"), std::ios::binary) << text;
        std::ofstream(programFolder + name + ".sma", std::ios::binary) << text;
        names.push_back(name);
    }
    std::vector<double> addedWall;
    std::vector<double> addedCpu;
    for (int run = 0; run < kBatchRuns; ++run) {
        bench::RunTime direct;
        for (const std::string& name : names) {
            const bench::RunTime one =
                timedRunWithAllCpu({programFolder + "amxxpc.exe", programFolder + name + ".sma",
                                    "-o" + programFolder + "compiled/" + name + ".amxx",
                                    "-i" + batch.string() + "/"});  // as the driver starts it
            direct.wallMs += one.wallMs;
            direct.cpuMs += one.cpuMs;
        }
        fs::remove(folder / "compile.dat");
        const bench::RunTime driver =
            timedRunWithAllCpu({COMPILE_DRIVER, "--program-folder", programFolder, "--all",
                                "--jobs", "1", batch.string()});
        addedWall.push_back((driver.wallMs - direct.wallMs) / kPlugins);
        addedCpu.push_back((driver.cpuMs - direct.cpuMs) / kPlugins);
    }
    std::printf("\n%-40s %10s %10s\n", "a batch of 40 such plugins, --jobs 1", "wall ms", "cpu ms");
    std::printf("%-40s %10.2f %10.2f\n", "  what the driver adds to each compile",
                bench::median(addedWall), bench::median(addedCpu));
}

}  // namespace

int main() {
    // What a driver leaves running when it ends (its watcher, for a moment) comes to us to be
    // waited for, with its processor time.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const fs::path folder = fs::temp_directory_path() / "brassmill-compile-bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "compiled");
    fs::create_directories(folder / "sources");
    brassmill::test::layOutProgramFolder(folder, STAND_IN_COMPILER, COMPILER_LIBRARY);
    std::ofstream(folder / "sources" / "bench.sma") << std::string(20000, 'x');
    fs::copy_file(folder / "sources" / "bench.sma", folder / "bench.sma");
    const std::string programFolder = folder.string() + "/";
    const brassmill::ProgramFolder program(programFolder);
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
            direct.push_back(
                bench::timedRun({programFolder + "amxxpc.exe", programFolder + "bench.sma",
                                 "-o" + programFolder + "compiled/bench.amxx"}));
            // Without its record the plugin counts as not compiled, so the driver compiles.
            fs::remove(folder / "compile.dat");
            driver.push_back(bench::timedRun({COMPILE_DRIVER, "--program-folder", programFolder,
                                              (folder / "sources" / "bench.sma").string()}));
            fs::remove(folder / "compile.dat");
            brassmill::LineListLog log;
            const auto start = Clock::now();
            const std::string editorText = (folder / "sources" / "bench.sma").string();
            brassmill::runCompilePreparation(
                {program, brassmill::Banner::Long, brassmill::PickedSource(program, editorText)},
                log);
            core.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const double d = bench::median(direct);
        const double c = bench::median(core);
        const double r = bench::median(driver);
        std::printf("%-14s %10.2f %10.2f %8.3f %10.2f %8.3f\n",
                    (std::string(sleepMs) + " ms").c_str(), d, c, c / d, r, r / d);
    }
    ::setenv("STAND_IN_SLEEP_MS", "0", 1);
    benchAlreadyCompiled(folder);
    benchWhatACompileAdds(folder);
    benchWhatABatchAdds(folder);
    fs::remove_all(folder);
    return 0;
}
