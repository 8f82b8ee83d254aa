// Start-up of the window program beside a minimal Qt Widgets window, on the X server named by
// DISPLAY (bench/startup_bench.sh starts an Xvfb): the time from starting the process until its
// first top-level window is mapped, and the resident memory once it is up. Medians of runs.
//   usage: startup_bench [PROGRAM MINIMAL_WINDOW [LAUNCHER]]
// LAUNCHER (wine, say) starts both programs, which are then the Windows builds.
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 15;

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

struct Sample {
    double startMs;
    long residentKiB;
};

// Starts the program and waits for the first window mapped on the root window.
Sample measureOnce(Display* display, const std::string& program, const std::string& launcher) {
    std::vector<char*> argv;
    if (!launcher.empty()) {
        argv.push_back(const_cast<char*>(launcher.c_str()));
    }
    argv.push_back(const_cast<char*>(program.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    // A launcher replaces itself by the program (wine does), so the pid stays the program's.
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror(program.c_str());
        std::exit(1);
    }
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect) {
            break;
        }
    }
    const double startMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Let it settle as a user would see it, then read its memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long resident = residentKiB(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // Forget the events of this run's windows going away.
    XSync(display, True);
    return {startMs, resident};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string programs[] = {argc > 2 ? argv[1] : BRASSMILL_PROGRAM,
                                    argc > 2 ? argv[2] : MINIMAL_WINDOW};
    const std::string launcher = argc > 3 ? argv[3] : "";
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display; run bench/startup_bench.sh\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);

    std::vector<double> ms[2];
    std::vector<double> kib[2];
    measureOnce(display, programs[0], launcher);  // warm the file cache for both
    measureOnce(display, programs[1], launcher);
    for (int run = 0; run < kRuns; ++run) {
        for (int p = 0; p < 2; ++p) {  // alternate, so load changes touch both alike
            const Sample sample = measureOnce(display, programs[p], launcher);
            ms[p].push_back(sample.startMs);
            kib[p].push_back(static_cast<double>(sample.residentKiB));
        }
    }
    std::printf("%-16s %14s %14s\n", "", "shown after ms", "resident MiB");
    const char* names[] = {"brassmill", "minimal window"};
    for (int p = 0; p < 2; ++p) {
        std::printf("%-16s %14.1f %14.1f\n", names[p], median(ms[p]), median(kib[p]) / 1024.0);
    }
    std::printf("%-16s %14.3f %14.3f\n", "ratio", median(ms[0]) / median(ms[1]),
                median(kib[0]) / median(kib[1]));
    XCloseDisplay(display);
    return 0;
}
