// End-to-end: a stop (SIGINT, SIGTERM, or standard output that nobody reads any more) ends
// --all and --watch at once, however many plugins still wait, with the stand-in as the
// compiler. Every compile the stop may meet is held up until it is ended, so the stop always
// finds compilers running and plugins waiting behind them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "compile/platform/unique_fd_posix.h"
#include "driver_test_support.h"
#include "tests/support/processes.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace brassmill::test;
using brassmill::UniqueFd;

// Far beyond what a stop takes, even on a loaded machine: only a hang waits this long.
constexpr auto kPatience = std::chrono::seconds(20);

const std::string kAlreadyCompiled = "// Already compiled.";
const std::string kCancelled = "// Compile cancelled.";
const std::string kLogEnd = "// ----------------------------------------\r\n";

std::string pluginName(std::size_t index) {
    const std::string digits = std::to_string(index);
    return "p" + std::string(4 - std::min<std::size_t>(digits.size(), 4), '0') + digits + ".sma";
}

// Sources p0000.sma... in a folder, and two program folders that compile them: in "fresh"
// nothing is compiled yet, in "half" the first half is. Every compile in them waits for a gate
// file named as its source, and, once let through, fails, so no case changes what the next finds.
struct Layout {
    fs::path sources;
    fs::path fresh;
    fs::path half;
    fs::path gates;
    std::size_t compiledInHalf = 0;
};

fs::path testRoot() {
    static const TempFolder root("brassmill-stop");
    return root.path();
}

// Made once per number of plugins: the 2,000 plugins' half takes a thousand compiles.
const Layout& layoutOf(std::size_t plugins) {
    static std::map<std::size_t, Layout> made;
    if (const auto found = made.find(plugins); found != made.end()) {
        return found->second;
    }
    const fs::path root = testRoot() / std::to_string(plugins);
    Layout layout{root / "my plugins", root / "fresh", root / "half", root / "gates", plugins / 2};
    fs::create_directories(layout.sources);
    fs::create_directories(layout.gates);
    std::vector<std::string> firstHalf = {"--program-folder", utf8(layout.half), "--all", "--jobs",
                                          "2"};
    for (std::size_t i = 0; i < plugins; ++i) {
        writeBytes(layout.sources / pluginName(i), "// " + pluginName(i) + "\r\n");
        if (i < layout.compiledInHalf) {
            firstHalf.push_back(utf8(layout.sources / pluginName(i)));
        }
    }
    for (const fs::path& folder : {layout.fresh, layout.half}) {
        layOutProgramFolder(folder, STAND_IN_COMPILER, COMPILER_LIBRARY);
    }
    const int status = runProgram(COMPILE_DRIVER, firstHalf, {}, root, std::nullopt,
                                  root / "prepared", root / "prepared err");
    EXPECT_EQ(status, 0) << readBytes(root / "prepared err").value_or("");
    for (const fs::path& folder : {layout.fresh, layout.half}) {
        writeBytes(folder / "stand_in.cfg", "STAND_IN_WAIT_FOR=" + utf8(layout.gates / "*") +
                                                "\r\nSTAND_IN_NO_OUTPUT=1\r\nSTAND_IN_EXIT=1\r\n");
    }
    return made.emplace(plugins, layout).first->second;
}

// Waits for `count` compilers of the program folder to run; false after kPatience.
bool compilersRun(const fs::path& programFolder, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (processesOf(programFolder / "amxxpc.exe").size() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One plugin's log as printed.
struct Log {
    std::string plugin;
    bool alreadyCompiled = false;
    bool cancelled = false;
    friend bool operator==(const Log&, const Log&) = default;
};

void PrintTo(const Log& log, std::ostream* os) {
    *os << log.plugin << (log.alreadyCompiled ? " already compiled" : "")
        << (log.cancelled ? " cancelled" : "");
}

// The logs printed and the summary lines.
struct Printed {
    std::vector<Log> logs;
    std::vector<std::string> summaries;
};

Printed printedIn(const std::string& out) {
    Printed printed;
    std::size_t start = 0;
    for (auto end = out.find("\r\n"); end != std::string::npos;
         start = end + 2, end = out.find("\r\n", start)) {
        const std::string line = out.substr(start, end - start);
        if (line.starts_with(kPluginNameLabelBytes)) {
            printed.logs.push_back({line.substr(kPluginNameLabelBytes.size())});
        } else if (line == kAlreadyCompiled && !printed.logs.empty()) {
            printed.logs.back().alreadyCompiled = true;
        } else if (line == kCancelled && !printed.logs.empty()) {
            printed.logs.back().cancelled = true;
        } else if (line.find(" compiled, ") != std::string::npos && line.ends_with(" failed.")) {
            printed.summaries.push_back(line);
        }
    }
    return printed;
}

// --- the table ----------------------------------------------------------------------------------

enum class Stop { Interrupt, Terminate, ClosedOutput };
enum class When { AtTheStart, Midway };
enum class Mode { All, Watch };

using StopCase = std::tuple<std::size_t, unsigned, Stop, When, Mode>;

void PrintTo(Stop stop, std::ostream* os) {
    *os << (stop == Stop::Interrupt   ? "SIGINT"
            : stop == Stop::Terminate ? "SIGTERM"
                                      : "closed output");
}
void PrintTo(When when, std::ostream* os) {
    *os << (when == When::AtTheStart ? "at the start" : "midway");
}
void PrintTo(Mode mode, std::ostream* os) {
    *os << (mode == Mode::All ? "--all" : "--watch");
}

class DriverStopTest : public testing::TestWithParam<StopCase> {
protected:
    void TearDown() override {
        // A failed case must leave no compiler running, and no gate for the next case.
        for (const fs::path& folder : {layout().fresh, layout().half}) {
            for (const long pid : processesOf(folder / "amxxpc.exe")) {
                endProcess(pid);
            }
        }
        std::error_code ignored;
        for (const auto& gate : fs::directory_iterator(layout().gates, ignored)) {
            fs::remove(gate.path(), ignored);
        }
    }

    const Layout& layout() const { return layoutOf(std::get<0>(GetParam())); }

    // Starts the driver on the sources folder, its output going to `out`.
    pid_t start(const fs::path& programFolder, int out) {
        const auto& [plugins, jobs, stop, when, mode] = GetParam();
        const fs::path root = testRoot() / std::to_string(plugins);
        err_ = UniqueFd(
            ::open((root / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        return startDriver(
            {"--program-folder", utf8(programFolder), mode == Mode::All ? "--all" : "--watch",
             "--jobs", std::to_string(jobs), utf8(layout().sources)},
            {}, root, out, err_.get());
    }

    std::string err() const {
        return readBytes(testRoot() / std::to_string(std::get<0>(GetParam())) / "err").value_or("");
    }

    UniqueFd err_;
};

TEST_P(DriverStopTest, EndsAtOnceWithItsStatusAndMessage) {
    const auto& [plugins, jobs, stop, when, mode] = GetParam();
    const Layout& layout = this->layout();
    const fs::path programFolder = when == When::AtTheStart ? layout.fresh : layout.half;
    const std::size_t before = when == When::AtTheStart ? 0 : layout.compiledInHalf;
    // The compiles the stop meets: as many as run at once, each held up.
    const std::size_t running = std::min<std::size_t>(jobs, plugins - before);
    const std::optional<std::string> records = readBytes(programFolder / "compile.dat");
    const fs::path out = testRoot() / std::to_string(plugins) / "out";

    std::vector<Log> expected;
    for (std::size_t i = 0; i < before; ++i) {
        expected.push_back({pluginName(i), true, false});
    }
    int status = -1;
    if (stop != Stop::ClosedOutput) {
        const UniqueFd outFile(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        const pid_t driver = start(programFolder, outFile.get());
        ASSERT_GT(driver, 0);
        ASSERT_TRUE(compilersRun(programFolder, running));
        const int signal = stop == Stop::Interrupt ? SIGINT : SIGTERM;
        ::kill(driver, signal);
        status = exitStatusOf(driver);
        EXPECT_EQ(status, 128 + signal);
        EXPECT_EQ(err(), "");
        for (std::size_t i = before; i < before + running; ++i) {
            expected.push_back({pluginName(i), false, true});
        }
        const Printed printed = printedIn(readBytes(out).value_or(""));
        EXPECT_EQ(printed.logs, expected);
        // A watch ends its round as ever; a batch that was stopped has no summary.
        const std::string summary = "0 compiled, " + std::to_string(before) +
                                    " already compiled, " + std::to_string(running) + " failed.";
        EXPECT_EQ(printed.summaries, mode == Mode::Watch ? std::vector<std::string>{summary}
                                                         : std::vector<std::string>{});
    } else {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        UniqueFd readEnd(ends[0]);
        UniqueFd writeEnd(ends[1]);
        if (when == When::AtTheStart) {
            readEnd.reset();  // the first log the driver prints meets a closed pipe
        }
        const pid_t driver = start(programFolder, writeEnd.get());
        ASSERT_GT(driver, 0);
        writeEnd.reset();
        // Midway, the logs before the held compiles are read whole, then nothing more.
        std::string read;
        char buffer[65536];
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (std::size_t logs = 0; readEnd && logs < before;) {
            const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
            if (got <= 0 || std::chrono::steady_clock::now() > deadline) {
                break;
            }
            read.append(buffer, static_cast<std::size_t>(got));
            logs = 0;
            for (auto at = read.find(kLogEnd); at != std::string::npos;
                 at = read.find(kLogEnd, at + 1)) {
                ++logs;
            }
        }
        EXPECT_EQ(printedIn(read).logs, expected);
        ASSERT_TRUE(compilersRun(programFolder, running));
        readEnd.reset();
        // The compile in turn is let through: its log is the write that meets the closed pipe.
        writeBytes(layout.gates / pluginName(before), "");
        status = exitStatusOf(driver);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err(), "Cannot write the log to standard output. Broken pipe\n");
    }
    EXPECT_NE(status, -1) << "the driver hung; it was killed after " << kPatience.count() << " s";
    EXPECT_EQ(stillRunning(processesOf(programFolder / "amxxpc.exe")), std::vector<long>{});
    EXPECT_EQ(readBytes(programFolder / "compile.dat"), records);
}

std::string caseName(const testing::TestParamInfo<StopCase>& info) {
    const auto& [plugins, jobs, stop, when, mode] = info.param;
    const char* stops[] = {"SIGINT", "SIGTERM", "ClosedOutput"};
    return "Plugins" + std::to_string(plugins) + "_Jobs" + std::to_string(jobs) + "_" +
           stops[static_cast<int>(stop)] + (when == When::AtTheStart ? "_AtTheStart" : "_Midway") +
           (mode == Mode::All ? "_All" : "_Watch");
}

INSTANTIATE_TEST_SUITE_P(
    Stops, DriverStopTest,
    testing::Combine(testing::Values<std::size_t>(3, 30, 2000), testing::Values(1U, 2U),
                     testing::Values(Stop::Interrupt, Stop::Terminate, Stop::ClosedOutput),
                     testing::Values(When::AtTheStart, When::Midway),
                     testing::Values(Mode::All, Mode::Watch)),
    caseName);

// A second stop request is never ignored: should the first not have ended the driver yet, the
// second ends it at once, as the signal would without any handling of it. Here the first cannot
// end it: its output is a full pipe that nobody reads, so printing the cancelled log blocks.
TEST(DriverSecondStopTest, EndsTheDriverAtOnce) {
    const Layout& layout = layoutOf(3);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const UniqueFd readEnd(ends[0]);
    const UniqueFd writeEnd(ends[1]);
    ASSERT_EQ(::fcntl(writeEnd.get(), F_SETFL, O_NONBLOCK), 0);
    const std::string filler(4096, 'x');
    while (::write(writeEnd.get(), filler.data(), filler.size()) > 0) {
    }
    ASSERT_EQ(::fcntl(writeEnd.get(), F_SETFL, 0), 0);  // the driver's writes wait for room
    const UniqueFd errFile(::open((testRoot() / "second stop err").c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const pid_t driver =
        startDriver({"--program-folder", utf8(layout.fresh), "--all", utf8(layout.sources)}, {},
                    testRoot(), writeEnd.get(), errFile.get());
    ASSERT_GT(driver, 0);
    ASSERT_TRUE(compilersRun(layout.fresh, 1));
    ::kill(driver, SIGINT);
    // The first stop is taken: it ended the compiler.
    EXPECT_EQ(stillRunning(processesOf(layout.fresh / "amxxpc.exe")), std::vector<long>{});
    ::kill(driver, SIGTERM);
    const int status = waitForExit(driver);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
