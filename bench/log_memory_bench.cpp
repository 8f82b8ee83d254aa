// Peak memory of the driver against the size of what the compiler printed: one compile of a
// compiler that prints N lines, --all over eight such plugins against one, and one compile of a
// compiler that prints as much in one line. The stand-in
// prints the lines ("message N", CR LF); each driver's peak resident size comes from the system
// when it ends (its children are not counted), less that of a compile that prints nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    long peakKiB = -1;         // the driver's largest resident size
    std::size_t outBytes = 0;  // what it printed
};

// Runs a program (its path first) in `folder` with no input; its standard output is counted and
// thrown away. Ends the benchmark when it fails.
Run measure(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_addclose(&actions, out[0]);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    Run run;
    std::vector<char> buffer(1 << 16);
    for (ssize_t got; (got = ::read(out[0], buffer.data(), buffer.size())) > 0;) {
        run.outBytes += static_cast<std::size_t>(got);
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // --all ends with 3 when a plugin failed; every other end but 0 is a failure here.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// More plugins than a batch lets run ahead of its reports with one or two jobs.
constexpr int kPlugins = 8;

double mib(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    // Lines per plugin; the first argument may ask for another count.
    const long lines = argc > 1 ? std::atol(argv[1]) : 2000000;
    const fs::path folder = fs::temp_directory_path() / "brassmill-log-memory-bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "sources");
    fs::copy_file(STAND_IN_COMPILER, folder / "amxxpc.exe");
    std::ofstream(folder / "amxxpc32.so").flush();
    for (int i = 0; i < kPlugins; ++i) {
        std::ofstream(folder / "sources" / ("plugin" + std::to_string(i) + ".sma")) << "// x\n";
    }
    const std::string programFolder = folder.string() + "/";
    const auto setLines = [&](long count) {
        std::ofstream(folder / "stand_in.cfg") << "STAND_IN_LINES=" << count << "\n";
        // Every compile runs: no plugin or record from the run before.
        fs::remove_all(folder / "compiled");
        fs::remove(folder / "compile.dat");
    };
    const auto driver = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {COMPILE_DRIVER, "--program-folder", programFolder});
        return measure(arguments, folder);
    };
    const std::string plugin = (folder / "sources" / "plugin0.sma").string();

    // What the compiler prints, counted at the source: the stand-in run directly, its banner
    // and closing lines included.
    setLines(lines);
    const std::size_t printed =
        measure({(folder / "amxxpc.exe").string(), plugin, "-o" + (folder / "x.amxx").string()},
                folder)
            .outBytes;
    setLines(0);
    const long emptyKiB = driver({plugin}).peakKiB;

    std::printf(
        "the compiler prints %ld lines, %.1f MiB, per plugin; a compile that prints "
        "nothing peaks at %.1f MiB\n\n",
        lines, mib(static_cast<double>(printed)), emptyKiB / 1024.0);
    std::printf("%-40s %9s %12s %14s %12s\n", "driver", "peak MiB", "above empty", "x one printed",
                "x --all one");
    setLines(lines);
    const Run allOne = driver({"--all", plugin});
    const auto report = [&](const std::string& what, const Run& run) {
        const double above = (run.peakKiB - emptyKiB) / 1024.0;
        std::printf("%-40s %9.1f %12.1f %13.2fx %11.2fx\n", what.c_str(), run.peakKiB / 1024.0,
                    above, above / mib(static_cast<double>(printed)),
                    above / ((allOne.peakKiB - emptyKiB) / 1024.0));
    };
    for (const bool save : {false, true}) {
        std::vector<std::string> arguments = {plugin};
        if (save) {
            arguments.insert(arguments.begin(), "--save-log");
        }
        setLines(lines);
        report(save ? "one compile, --save-log" : "one compile", driver(arguments));
    }
    report("--all, 1 plugin", allOne);
    for (const char* jobs : {"1", "2"}) {
        for (const bool save : {false, true}) {
            std::vector<std::string> arguments = {"--all", "--jobs", jobs};
            if (save) {
                arguments.push_back("--save-log");
            }
            arguments.push_back((folder / "sources").string());
            setLines(lines);
            report("--all, " + std::to_string(kPlugins) + " plugins, --jobs " + jobs +
                       (save ? ", --save-log" : ""),
                   driver(arguments));
        }
    }
    // As much output in one line without a line break: the line is held whole once, as a log
    // line, and must not be copied on its way there.
    std::ofstream(folder / "stand_in.cfg") << "STAND_IN_LONG_LINE=" << printed << "\n";
    fs::remove_all(folder / "compiled");
    fs::remove(folder / "compile.dat");
    report("one compile, all of it one line", driver({plugin}));
    fs::remove_all(folder);
    return 0;
}
