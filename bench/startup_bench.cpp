// Start-up of the window program beside a minimal Qt Widgets window, on the X server named by
// DISPLAY (bench/startup_bench.sh starts an Xvfb): the time from starting the process until its
// first top-level window is mapped, until that window is first drawn into (its content is on the
// screen), and the resident memory once it is up. Medians of runs.
//   usage: startup_bench [PROGRAM MINIMAL_WINDOW [LAUNCHER]]
// LAUNCHER (wine, say) starts both programs, which are then the Windows builds.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"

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
    double mappedMs;
    double paintedMs;
    long residentKiB;
};

int damageEventBase = 0;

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
    auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify || event.xmap.override_redirect);
    const double mappedMs = elapsedMs();
    // Every damaged area is reported. X fills the background of the window as it maps it, which
    // is the first report; the program's own drawing is the next one. A server that fills no
    // background reports only the drawing: after a quiet second the first report is taken.
    XDamageCreate(display, event.xmap.window, XDamageReportRawRectangles);
    double paintedMs = -1;
    for (int reports = 0; reports < 2;) {
        if (XPending(display) == 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            if (::poll(&connection, 1, 1000) == 0 && reports == 1) {
                break;
            }
            continue;
        }
        XNextEvent(display, &event);
        if (event.type == damageEventBase + XDamageNotify) {
            paintedMs = elapsedMs();
            ++reports;
        }
    }
    // Let it settle as a user would see it, then read its memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long resident = residentKiB(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // Forget the events of this run's windows going away.
    XSync(display, True);
    return {mappedMs, paintedMs, resident};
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
    int damageErrorBase = 0;
    if (!XDamageQueryExtension(display, &damageEventBase, &damageErrorBase)) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);

    std::vector<double> mapped[2];
    std::vector<double> painted[2];
    std::vector<double> kib[2];
    measureOnce(display, programs[0], launcher);  // warm the file cache for both
    measureOnce(display, programs[1], launcher);
    for (int run = 0; run < kRuns; ++run) {
        for (int p = 0; p < 2; ++p) {  // alternate, so load changes touch both alike
            const Sample sample = measureOnce(display, programs[p], launcher);
            mapped[p].push_back(sample.mappedMs);
            painted[p].push_back(sample.paintedMs);
            kib[p].push_back(static_cast<double>(sample.residentKiB));
        }
    }
    std::printf("%-16s %12s %12s %14s\n", "", "mapped ms", "painted ms", "resident MiB");
    const char* names[] = {"brassmill", "minimal window"};
    for (int p = 0; p < 2; ++p) {
        std::printf("%-16s %12.1f %12.1f %14.1f\n", names[p], bench::median(mapped[p]),
                    bench::median(painted[p]), bench::median(kib[p]) / 1024.0);
    }
    std::printf("%-16s %12.3f %12.3f %14.3f\n", "ratio",
                bench::median(mapped[0]) / bench::median(mapped[1]),
                bench::median(painted[0]) / bench::median(painted[1]),
                bench::median(kib[0]) / bench::median(kib[1]));
    XCloseDisplay(display);
    return 0;
}
