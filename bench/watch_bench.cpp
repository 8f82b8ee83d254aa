// brassmill-compile --watch over a folder of 5,000 plugins, two of which include a shared
// include beside them: the rounds and the processor time the watch takes in a minute in which
// nothing changes (the first round's own writes overflow the system's queue of notices), and the
// time from a saved include to the start of its includers' compiles. The compiler is a shell script
// that notes each start in a file and then runs the stand-in.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPlugins = 5000;
constexpr int kIdleSeconds = 60;
constexpr int kSaves = 15;

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// Waits until the file holds `wanted` times the text, looking every `step`; false after half
// an hour (the first round compiles every plugin).
bool waitFor(const fs::path& path, const std::string& text, std::size_t wanted,
             std::chrono::milliseconds step) {
    const auto deadline = Clock::now() + std::chrono::minutes(30);
    while (count(readWhole(path), text) < wanted) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

// Processor time of the process, all its threads, in seconds: the scheduler's own count in
// nanoseconds where the system keeps it, else the clock ticks of user and system time.
double processorSeconds(pid_t pid) {
    const fs::path process = "/proc/" + std::to_string(pid);
    double nanoseconds = 0;
    bool counted = false;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(process / "task", error)) {
        std::istringstream schedstat(readWhole(task.path() / "schedstat"));
        double onProcessor = 0;
        if (schedstat >> onProcessor) {
            nanoseconds += onProcessor;
            counted = true;
        }
    }
    if (counted) {
        return nanoseconds / 1e9;
    }
    // The fields after the command, which may hold blanks: it ends with the last parenthesis.
    const std::string all = readWhole(process / "stat");
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::vector<std::string> fields{std::istream_iterator<std::string>(rest), {}};
    const double ticks = std::stod(fields.at(11)) + std::stod(fields.at(12));  // utime, stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// How often the process was put to sleep and woken (voluntary context switches).
long long wakeUps(pid_t pid) {
    const std::string status = readWhole("/proc/" + std::to_string(pid) + "/status");
    const std::string label = "voluntary_ctxt_switches:";
    const auto at = status.find(label);
    return at == std::string::npos ? -1 : std::stoll(status.substr(at + label.size()));
}

pid_t driver = 0;

// Ends the bench, and the watch with it, which would otherwise run on.
void fail(const char* what) {
    std::fprintf(stderr, "watch_bench: %s\n", what);
    if (driver != 0) {
        ::kill(driver, SIGKILL);
        ::waitpid(driver, nullptr, 0);
    }
    std::exit(1);
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / "brassmill-watch-bench";
    fs::remove_all(folder);
    const fs::path program = folder / "program";
    const fs::path sources = folder / "sources";
    fs::create_directories(program / "include");
    fs::create_directories(sources);
    fs::copy_file(STAND_IN_COMPILER, program / "amxxpc-stand-in");
    const fs::path starts = folder / "starts";
    std::ofstream(program / "amxxpc.exe") << "#!/bin/sh\necho started >> '" << starts.string()
                                          << "'\nexec \"${0%/*}/amxxpc-stand-in\" \"$@\"\n";
    fs::permissions(program / "amxxpc.exe", fs::perms::owner_all, fs::perm_options::add);
    std::ofstream(program / "amxxpc32.so").flush();
    std::ofstream(program / "include" / "amxmodx.inc") << "#define _amxmodx_included\n";
    std::ofstream(sources / "shared.inc") << "// shared\n";
    for (int i = 0; i < kPlugins; ++i) {
        std::ofstream(sources / ("plugin" + std::to_string(1000 + i) + ".sma"))
            << (i < 2 ? "#include \"shared\"\n" : "#include <amxmodx>\n") << std::string(2000, ' ');
    }

    const fs::path out = folder / "out";
    const std::string programFolder = program.string() + "/";
    const std::string sourcesFolder = sources.string();
    const std::string jobs = "2";
    std::vector<char*> argv = {const_cast<char*>(COMPILE_DRIVER),
                               const_cast<char*>("--program-folder"),
                               const_cast<char*>(programFolder.c_str()),
                               const_cast<char*>("--watch"),
                               const_cast<char*>("--jobs"),
                               const_cast<char*>(jobs.c_str()),
                               const_cast<char*>(sourcesFolder.c_str()),
                               nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    const auto startedAt = Clock::now();
    if (::posix_spawn(&driver, COMPILE_DRIVER, &actions, nullptr, argv.data(), environ) != 0) {
        fail("the driver did not start");
    }
    ::posix_spawn_file_actions_destroy(&actions);
    const std::string summary = " already compiled, ";
    if (!waitFor(out, summary, 1, std::chrono::seconds(1))) {
        fail("the first round did not end");
    }
    const double firstRound = std::chrono::duration<double>(Clock::now() - startedAt).count();

    // Nothing changes: the rescan after the first round's lost notices, then the idle watch.
    const double processorAtFirstRound = processorSeconds(driver);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double processorBefore = processorSeconds(driver);
    const long long wakeUpsBefore = wakeUps(driver);
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const double idle = std::chrono::duration<double>(Clock::now() - idleStart).count();
    const double processor = processorSeconds(driver) - processorBefore;
    const long long idleWakeUps = wakeUps(driver) - wakeUpsBefore;
    const std::size_t idleRounds = count(readWhole(out), summary) - 1;

    // Saves of the shared include, each once the round before has ended.
    std::vector<double> latencies;
    for (int i = 0; i < kSaves; ++i) {
        fs::remove(starts);
        {
            std::ofstream include(sources / "shared.inc", std::ios::trunc);
            include << "// shared, save " << i << "\n";
        }
        const auto saved = Clock::now();
        if (!waitFor(starts, "started", 2, std::chrono::milliseconds(1))) {
            fail("the includers were not compiled");
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - saved).count());
        if (!waitFor(out, summary, static_cast<std::size_t>(i) + 2,
                     std::chrono::milliseconds(10))) {
            fail("a round did not end");
        }
    }
    const std::string printed = readWhole(out);
    const std::size_t rounds = count(printed, summary);

    ::kill(driver, SIGTERM);
    ::waitpid(driver, nullptr, 0);

    std::printf("watching %d plugins (first round, compiling all: %.1f s)\n", kPlugins, firstRound);
    std::printf("after the first round: processor %.3f s in 2 s\n",
                processorBefore - processorAtFirstRound);
    std::printf(
        "idle for %.0f s: %zu rounds, processor %.4f s = %.4f %% of one core, "
        "%.1f wake-ups a second\n",
        idle, idleRounds, processor, 100.0 * processor / idle,
        static_cast<double>(idleWakeUps) / idle);
    std::printf(
        "saved include to both includers' compiles started, %d saves: median %.0f ms, "
        "max %.0f ms\n",
        kSaves, bench::median(latencies), *std::max_element(latencies.begin(), latencies.end()));
    std::printf("rounds printed: %zu (1 + one per save)\n", rounds);
    fs::remove_all(folder);
    return idleRounds == 0 && rounds == static_cast<std::size_t>(kSaves) + 1 ? 0 : 1;
}
