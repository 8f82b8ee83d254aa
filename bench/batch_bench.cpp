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

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kPlugins = 20;
constexpr int kCompileMs = 200;

// Runs the driver with its output thrown away; the time until it has ended, in milliseconds.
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
    const fs::path folder = fs::temp_directory_path() / "brassmill-batch-bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "sources");
    fs::copy_file(STAND_IN_COMPILER, folder / "amxxpc.exe");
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
            return timedRun({COMPILE_DRIVER, "--program-folder", programFolder, "--all", "--jobs",
                             jobs, (folder / "sources").string()});
        };
        oneJob.push_back(timeWith("1"));
        twoJobs.push_back(timeWith("2"));
        ratios.push_back(oneJob.back() / twoJobs.back());
    }
    std::printf("%d plugins of %d ms each, median of %d runs\n", kPlugins, kCompileMs, kRuns);
    std::printf("%-10s %10s\n", "jobs", "wall ms");
    std::printf("%-10s %10.0f\n", "1", median(oneJob));
    std::printf("%-10s %10.0f\n", "2", median(twoJobs));
    std::printf("speed-up (median of run-by-run ratios): %.2fx\n", median(ratios));
    fs::remove_all(folder);
    return 0;
}
