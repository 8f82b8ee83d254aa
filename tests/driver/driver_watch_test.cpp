// End-to-end: the driver watches a folder of plugins (--watch) and compiles again what changes,
// with the stand-in as the compiler, steered by the stand_in.cfg beside it, in a program folder
// whose path holds a blank, for sources in a folder with a blank and Cyrillic letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include <tlhelp32.h>

#include "compile/platform/unique_handle_win32.h"
#include "compile/platform/wide_text_win32.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "compile/platform/unique_fd_posix.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace brassmill::test;

// Far beyond what a change and a stand-in compile take on a loaded machine, or under Wine.
constexpr auto kPatience = std::chrono::seconds(60);

// --- a driver that keeps running, and the compilers it starts -----------------------------------

#ifdef _WIN32
// Ctrl+C reaches every program of a console: the tests take a new console of their own, which
// only the drivers they start share, and let the Ctrl+C pass themselves.
BOOL WINAPI letTheStopPass(DWORD event) {
    return event == CTRL_C_EVENT ? TRUE : FALSE;
}

void shareAConsoleWithTheDrivers() {
    static const bool shared = [] {
        const HANDLE ourOut = GetStdHandle(STD_OUTPUT_HANDLE);
        const HANDLE ourErr = GetStdHandle(STD_ERROR_HANDLE);
        const HANDLE ourIn = GetStdHandle(STD_INPUT_HANDLE);
        FreeConsole();
        const bool made = AllocConsole() != FALSE;
        SetStdHandle(STD_OUTPUT_HANDLE, ourOut);  // the test's output goes where it went
        SetStdHandle(STD_ERROR_HANDLE, ourErr);
        SetStdHandle(STD_INPUT_HANDLE, ourIn);
        SetConsoleCtrlHandler(letTheStopPass, TRUE);
        return made;
    }();
    EXPECT_TRUE(shared);
}

class RunningDriver {
public:
    RunningDriver(const std::vector<std::string>& arguments, const fs::path& folder,
                  const fs::path& out, const fs::path& err) {
        shareAConsoleWithTheDrivers();
        std::wstring commandLine = quotedArgument(*brassmill::widen(COMPILE_DRIVER));
        for (const std::string& argument : arguments) {
            commandLine += L' ' + quotedArgument(*brassmill::widen(argument));
        }
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const auto open = [&](const fs::path& path) {
            return brassmill::UniqueHandle(
                CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        };
        const brassmill::UniqueHandle output = open(out);
        const brassmill::UniqueHandle error = open(err);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output.get();
        startup.hStdError = error.get();
        PROCESS_INFORMATION process{};
        if (CreateProcessW(brassmill::widen(COMPILE_DRIVER)->c_str(), commandLine.data(), nullptr,
                           nullptr, TRUE, 0, nullptr, folder.c_str(), &startup, &process)) {
            process_.reset(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
    ~RunningDriver() {
        if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.get(), 1);  // a failed test must not leave it behind
        }
    }
    bool started() const { return static_cast<bool>(process_); }
    // A stop request of the user: Ctrl+C in the console.
    void stop() { EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)); }
    // Its exit status; -1 when it did not end within kPatience.
    int wait() {
        DWORD status = 0;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count();
        if (WaitForSingleObject(process_.get(), static_cast<DWORD>(ms)) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_.get(), &status)) {
            return -1;
        }
        return static_cast<int>(status);
    }

private:
    brassmill::UniqueHandle process_;
};

// The exit status of a driver ended by a stop request.
const std::vector<int> kStopStatuses = {130};

// The processes that run the program at the path (letter case aside).
std::vector<DWORD> processesOf(const fs::path& program) {
    const brassmill::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    const std::wstring wanted = fs::weakly_canonical(program).wstring();
    std::vector<DWORD> found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot.get(), &entry) != FALSE; more;
         more = Process32NextW(snapshot.get(), &entry) != FALSE) {
        const brassmill::UniqueHandle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        wchar_t image[MAX_PATH * 2];
        DWORD length = MAX_PATH * 2;
        if (process && QueryFullProcessImageNameW(process.get(), 0, image, &length) &&
            _wcsicmp(image, wanted.c_str()) == 0) {
            found.push_back(entry.th32ProcessID);
        }
    }
    return found;
}

void endProcess(DWORD id) {
    const brassmill::UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, id));
    TerminateProcess(process.get(), 1);
}
#else
class RunningDriver {
public:
    RunningDriver(const std::vector<std::string>& arguments, const fs::path& folder,
                  const fs::path& out, const fs::path& err) {
        const auto create = [](const fs::path& path) {
            return brassmill::UniqueFd(
                ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        };
        const brassmill::UniqueFd outFile = create(out);
        const brassmill::UniqueFd errFile = create(err);
        pid_ = std::max<pid_t>(
            brassmill::test::startDriver(arguments, {}, folder, outFile.get(), errFile.get()), 0);
    }
    ~RunningDriver() {
        if (pid_ != 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);  // a failed test must not leave it behind
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ != 0; }
    void stop(int signal = SIGTERM) { ::kill(pid_, signal); }
    // Its exit status; -1 when it did not end by itself within kPatience.
    int wait() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
};

const std::vector<int> kStopStatuses = {128 + SIGTERM, 128 + SIGINT};
#endif

// --- the rounds a watch prints ------------------------------------------------------------------

// One round: the plugin of each log in the order printed, and the summary line that closed it.
struct Round {
    std::vector<std::string> plugins;
    std::string summary;
    bool cancelled = false;  // a log says "// Compile cancelled."
};

bool isSummary(const std::string& line) {
    return line.find(" compiled, ") != std::string::npos && line.ends_with(" failed.");
}

// The rounds closed so far (a round still printing is left out).
std::vector<Round> roundsOf(const std::string& out) {
    std::vector<Round> rounds(1);
    std::size_t start = 0;
    for (auto end = out.find("\r\n"); end != std::string::npos;
         start = end + 2, end = out.find("\r\n", start)) {
        const std::string line = out.substr(start, end - start);
        if (line.starts_with(kPluginNameLabelBytes)) {
            rounds.back().plugins.push_back(line.substr(kPluginNameLabelBytes.size()));
        } else if (line == "// Compile cancelled.") {
            rounds.back().cancelled = true;
        } else if (isSummary(line)) {
            rounds.back().summary = line;
            rounds.emplace_back();
        }
    }
    rounds.pop_back();
    return rounds;
}

class DriverWatchTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.path();
        programFolder_ = root_ / "program folder";
        sources_ = root_ / fs::u8path("мои плагины");
        fs::create_directories(sources_);
        layOutProgramFolder(programFolder_, STAND_IN_COMPILER, COMPILER_LIBRARY);
        writeBytes(sources_ / "shared.inc", "// shared\r\n");
        writeBytes(sources_ / "alpha.sma", "#include \"shared\"\r\n");
        writeBytes(sources_ / "beta.sma", "#include \"shared.inc\"\r\n");
        writeBytes(sources_ / "gamma.sma", "// gamma\r\n");
    }

    std::vector<std::string> arguments(std::vector<std::string> more) const {
        std::vector<std::string> all = {"--program-folder", utf8(programFolder_)};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }

    // Starts a watch of the sources folder, with more options when given.
    void startWatch(std::vector<std::string> more = {}) {
        more.insert(more.end(), {"--watch", "--jobs", "2", utf8(sources_)});
        driver_.emplace(arguments(more), root_, out(), root_ / "err");
        ASSERT_TRUE(driver_->started());
    }

    fs::path out() const { return root_ / "out"; }

    // The rounds printed, once `count` of them are closed (fewer after kPatience).
    std::vector<Round> rounds(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            std::vector<Round> printed = roundsOf(readBytes(out()).value_or(""));
            if (printed.size() >= count || std::chrono::steady_clock::now() > deadline) {
                return printed;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Waits for a file to appear; false after kPatience.
    static bool appears(const fs::path& path) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!fs::exists(path)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // What a batch of the whole folder says now: every plugin the watch compiled must count as
    // compiled from its present source and includes.
    std::string summaryOfAllNow() const {
        const int status = runProgram(COMPILE_DRIVER, arguments({"--all", utf8(sources_)}), {},
                                      root_, std::nullopt, root_ / "all out", root_ / "all err");
        EXPECT_EQ(status, 0) << readBytes(root_ / "all err").value_or("");
        const std::vector<Round> all = roundsOf(readBytes(root_ / "all out").value_or(""));
        return all.empty() ? "" : all.back().summary;
    }

    void TearDown() override {
        driver_.reset();
        // A failed test may leave a compiler behind; it must not sleep on after the tests.
        for (const auto id : processesOf(compiler())) {
            endProcess(id);
        }
    }

    fs::path compiler() const { return programFolder_ / "amxxpc.exe"; }

    TempFolder temp_{"brassmill-watch"};
    fs::path root_, programFolder_, sources_;
    std::optional<RunningDriver> driver_;
};

// With --explain each round's messages follow their plugin's log on standard error, the first
// round's and those of a round a change brings alike. (The language is the tests' own, so only
// the message lines and the indented explanation after each are looked at.)
TEST_F(DriverWatchTest, ExplainsTheMessagesOfEachRound) {
    writeBytes(sources_ / "gamma.sma", "#gamma\r\n");
    driver_.emplace(arguments({"--watch", "--explain", utf8(sources_)}), root_, out(),
                    root_ / "err");
    ASSERT_TRUE(driver_->started());
    ASSERT_EQ(rounds(1).size(), 1U);
    writeBytes(sources_ / "beta.sma", "#include \"shared.inc\"\r\n#beta\r\n");
    ASSERT_EQ(rounds(2).size(), 2U);
    driver_->stop();
    EXPECT_NE(std::find(kStopStatuses.begin(), kStopStatuses.end(), driver_->wait()),
              kStopStatuses.end());
    const std::string err = readBytes(root_ / "err").value_or("");
    const std::string first =
        "// " + utf8(programFolder_ / "gamma.sma") + "(1) : error 031: unknown directive\n  ";
    const std::string second =
        "// " + utf8(programFolder_ / "beta.sma") + "(2) : error 031: unknown directive\n  ";
    ASSERT_NE(err.find(first), std::string::npos) << err;
    EXPECT_NE(err.find(second, err.find(first)), std::string::npos) << err;
}

TEST_F(DriverWatchTest, CompilesAgainExactlyWhatChanged) {
    startWatch();
    std::vector<Round> printed = rounds(1);
    ASSERT_EQ(printed.size(), 1U);
    EXPECT_EQ(printed[0].plugins, (std::vector<std::string>{"alpha.sma", "beta.sma", "gamma.sma"}));
    EXPECT_EQ(printed[0].summary, "3 compiled, 0 already compiled, 0 failed.");

    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> compiled;
    } steps[] = {
        // As an editor saves: the new text written beside it, then renamed over it.
        {"the include of two edited",
         [&] {
             writeBytes(sources_ / "shared.inc.new", "// shared, edited\r\n");
             fs::rename(sources_ / "shared.inc.new", sources_ / "shared.inc");
         },
         {"alpha.sma", "beta.sma"}},
        {"a source edited in place",
         [&] { writeBytes(sources_ / "gamma.sma", "// gamma, edited\r\n"); },
         {"gamma.sma"}},
        {"a new source",
         [&] { writeBytes(sources_ / "delta.sma", "// delta\r\n"); },
         {"delta.sma"}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].change();
        printed = rounds(i + 2);
        ASSERT_EQ(printed.size(), i + 2) << steps[i].what;
        EXPECT_EQ(printed.back().plugins, steps[i].compiled) << steps[i].what;
        EXPECT_EQ(printed.back().summary, std::to_string(steps[i].compiled.size()) +
                                              " compiled, 0 already compiled, 0 failed.")
            << steps[i].what;
    }

    driver_->stop();
    EXPECT_NE(std::find(kStopStatuses.begin(), kStopStatuses.end(), driver_->wait()),
              kStopStatuses.end());
    EXPECT_EQ(rounds(0).size(), 4U) << "no round but those of the changes";
    EXPECT_EQ(readBytes(root_ / "err"), "");
    EXPECT_EQ(summaryOfAllNow(), "0 compiled, 4 already compiled, 0 failed.");
}

// With --deploy a watch is the whole loop: an include edit puts exactly its includers' new plugins
// into the server's folder, and leaves the other plugin there as it was.
TEST_F(DriverWatchTest, DeploysExactlyWhatAChangeCompiled) {
    // As a real plugin, the stand-in's changes with the include files it uses.
    writeBytes(programFolder_ / "stand_in.cfg", "STAND_IN_PLUGIN_INCLUDES=1\r\n");
    const fs::path server = root_ / fs::u8path("сервер plugins");
    fs::create_directory(server);
    const auto deployed = [&](const std::string& plugin) {
        return "Deployed \"" + plugin + "\" to \"" + utf8(server) + "\".\n";
    };
    startWatch({"--deploy", utf8(server)});
    ASSERT_EQ(rounds(1).size(), 1U);
    const std::string first =
        deployed("alpha.amxx") + deployed("beta.amxx") + deployed("gamma.amxx");
    EXPECT_EQ(readBytes(root_ / "err"), first);
    const auto longAgo = std::chrono::floor<std::chrono::minutes>(fs::file_time_type::clock::now() -
                                                                  std::chrono::hours(24 * 400));
    for (const char* plugin : {"alpha.amxx", "beta.amxx", "gamma.amxx"}) {
        fs::last_write_time(server / plugin, longAgo);
    }

    writeBytes(sources_ / "shared.inc.new", "// shared, edited\r\n");
    fs::rename(sources_ / "shared.inc.new", sources_ / "shared.inc");
    const std::vector<Round> printed = rounds(2);
    ASSERT_EQ(printed.size(), 2U);
    EXPECT_EQ(printed[1].plugins, (std::vector<std::string>{"alpha.sma", "beta.sma"}));
    EXPECT_EQ(readBytes(root_ / "err"), first + deployed("alpha.amxx") + deployed("beta.amxx"));
    EXPECT_EQ(readBytes(server / "alpha.amxx"),
              "stand-in plugin\n#include \"shared\"\r\n// shared, edited\r\n");
    EXPECT_EQ(readBytes(server / "beta.amxx"),
              "stand-in plugin\n#include \"shared.inc\"\r\n// shared, edited\r\n");
    EXPECT_EQ(readBytes(server / "gamma.amxx"), "stand-in plugin\n// gamma\r\n");
    EXPECT_EQ(fs::last_write_time(server / "gamma.amxx"), longAgo);

    driver_->stop();
    EXPECT_NE(std::find(kStopStatuses.begin(), kStopStatuses.end(), driver_->wait()),
              kStopStatuses.end());
}

TEST_F(DriverWatchTest, AStopEndsTheRunningCompilerAndRecordsNothingForIt) {
    for (const int stopStatus : kStopStatuses) {
        fs::remove(programFolder_ / "stand_in.cfg");
        fs::remove(out());
        startWatch();
        ASSERT_EQ(rounds(1).size(), 1U);

        // The next compile runs until it is ended.
        const fs::path started = root_ / "compiler started";
        fs::remove(started);
        writeBytes(programFolder_ / "stand_in.cfg",
                   "STAND_IN_MARK=" + utf8(started) + "\r\nSTAND_IN_SLEEP_MS=600000\r\n");
        writeBytes(sources_ / "gamma.sma", "// gamma " + std::to_string(stopStatus) + "\r\n");
        ASSERT_TRUE(appears(started));
        EXPECT_EQ(processesOf(compiler()).size(), 1U);
        const std::optional<std::string> records = readBytes(programFolder_ / "compile.dat");

#ifdef _WIN32
        driver_->stop();
#else
        driver_->stop(stopStatus - 128);
#endif
        EXPECT_EQ(driver_->wait(), stopStatus);
        EXPECT_EQ(processesOf(compiler()).size(), 0U);
        const std::vector<Round> printed = rounds(2);
        ASSERT_EQ(printed.size(), 2U);
        EXPECT_EQ(printed[1].plugins, std::vector<std::string>{"gamma.sma"});
        EXPECT_TRUE(printed[1].cancelled);
        EXPECT_EQ(printed[1].summary, "0 compiled, 0 already compiled, 1 failed.");
        EXPECT_EQ(readBytes(programFolder_ / "compile.dat"), records);
    }
    fs::remove(programFolder_ / "stand_in.cfg");
    EXPECT_EQ(summaryOfAllNow(), "1 compiled, 2 already compiled, 0 failed.");
}

// The named folder taken away and made again: its new sources compile, and what happens in a
// folder moved away is not taken for a change at the old path.
TEST_F(DriverWatchTest, WatchesAFolderMadeAgainAtItsPath) {
    const fs::path moved = root_ / "moved";
    const struct {
        const char* what;
        std::function<void()> away;
    } cases[] = {
        {"removed", [&] { fs::remove_all(sources_); }},
        {"moved away", [&] { fs::rename(sources_, moved); }},
    };
    std::size_t expected = 1;
    startWatch();
    ASSERT_EQ(rounds(expected).size(), expected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.away();
        fs::create_directories(sources_);
        writeBytes(sources_ / "gamma.sma", std::string("// gamma, ") + c.what + "\r\n");
        std::vector<Round> printed = rounds(++expected);
        ASSERT_EQ(printed.size(), expected);
        EXPECT_EQ(printed.back().plugins, std::vector<std::string>{"gamma.sma"});

        if (fs::exists(moved)) {
            writeBytes(moved / "gamma.sma", "// written in the folder moved away\r\n");
        }
        writeBytes(sources_ / "delta.sma", "// delta\r\n");
        printed = rounds(++expected);
        ASSERT_EQ(printed.size(), expected);
        EXPECT_EQ(printed.back().plugins, std::vector<std::string>{"delta.sma"});
        fs::remove(sources_ / "delta.sma");
    }
    driver_->stop();
    EXPECT_NE(driver_->wait(), -1);
    EXPECT_EQ(rounds(0).size(), expected) << "no round for the folder moved away";
    EXPECT_EQ(readBytes(root_ / "err"), "");
}

// An include and a source that are symbolic links into another folder: a write to the file they
// lead to compiles their plugins.
TEST_F(DriverWatchTest, AWriteWhereALinkLeadsStartsARound) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    writeBytes(elsewhere / "real.inc", "// real\r\n");
    writeBytes(elsewhere / "far.sma", "// far\r\n");
    std::error_code error;
    fs::create_symlink(elsewhere / "real.inc", sources_ / "linked.inc", error);
    fs::create_symlink(elsewhere / "far.sma", sources_ / "far.sma", error);
    if (error) {
        GTEST_SKIP() << "no symbolic links can be made here: " << error.message();
    }
    writeBytes(sources_ / "linker.sma", "#include \"linked\"\r\n");
    startWatch();
    ASSERT_EQ(rounds(1).size(), 1U);
    const struct {
        fs::path target;
        std::string plugin;
    } cases[] = {{elsewhere / "real.inc", "linker.sma"}, {elsewhere / "far.sma", "far.sma"}};
    std::size_t expected = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        writeBytes(c.target, "// written where the link leads\r\n");
        const std::vector<Round> printed = rounds(++expected);
        ASSERT_EQ(printed.size(), expected);
        EXPECT_EQ(printed.back().plugins, std::vector<std::string>{c.plugin});
        EXPECT_EQ(printed.back().summary, "1 compiled, 0 already compiled, 0 failed.");
    }
}

// What a round writes (source copies, records, plugins) starts no round of its own, however many
// plugins it compiled: the only rounds after the first are those of real changes.
TEST_F(DriverWatchTest, ItsOwnWritesStartNoRound) {
#ifdef _WIN32
    constexpr int kPlugins = 40;  // Wine starts each compiler slowly
#else
    constexpr int kPlugins = 200;
#endif
    for (int i = 0; i < kPlugins; ++i) {
        writeBytes(sources_ / ("p" + std::to_string(1000 + i) + ".sma"),
                   i % 2 == 0 ? "#include \"shared\"\r\n" : "#include <amxmodx>\r\n");
    }
    startWatch();
    ASSERT_EQ(rounds(1).size(), 1U);
    // Time for whatever the first round's writes tell to arrive and be taken.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    writeBytes(sources_ / "gamma.sma", "// gamma, edited\r\n");
    std::vector<Round> printed = rounds(2);
    ASSERT_EQ(printed.size(), 2U);
    EXPECT_EQ(printed[1].plugins, std::vector<std::string>{"gamma.sma"});
    // Every plugin compiled again: a round of all of them, and again no round of its own after.
    writeBytes(sources_ / "shared.inc", "// shared, edited\r\n");
    printed = rounds(3);
    ASSERT_EQ(printed.size(), 3U);
    EXPECT_EQ(printed[2].summary,
              std::to_string(kPlugins / 2 + 2) + " compiled, 0 already compiled, 0 failed.");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    writeBytes(sources_ / "gamma.sma", "// gamma, edited again\r\n");
    printed = rounds(4);
    ASSERT_EQ(printed.size(), 4U);
    EXPECT_EQ(printed[3].plugins, std::vector<std::string>{"gamma.sma"});
}

TEST_F(DriverWatchTest, AnswersAWrongWatchCommandLineWithUsage) {
    for (const auto& wrong : std::vector<std::vector<std::string>>{
             {"--watch"}, {"--watch", "--paste", "p", "x"}, {"--watch", "--short-banner", "x"}}) {
        const int status = runProgram(COMPILE_DRIVER, arguments(wrong), {}, root_, std::nullopt,
                                      out(), root_ / "err");
        EXPECT_EQ(status, 2) << wrong.size();
        EXPECT_NE(readBytes(root_ / "err").value_or("").find("usage: brassmill-compile"),
                  std::string::npos);
        EXPECT_EQ(readBytes(out()), "");
    }
}

#ifndef _WIN32
// Nobody reads what a watch would print: it ends, with the reason.
TEST_F(DriverWatchTest, EndsWhenItsOutputCannotBeWritten) {
    std::vector<std::string> watch = {"60", COMPILE_DRIVER};
    for (const std::string& argument : arguments({"--watch", utf8(sources_)})) {
        watch.push_back(argument);
    }
    const int status = runThroughShell(
        "timeout", watch, {}, root_, "</dev/null >/dev/full 2>" + shellQuoted(utf8(root_ / "err")));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(
        readBytes(root_ / "err").value_or("").rfind("Cannot write the log to standard output.", 0),
        0U);
}
#endif

}  // namespace
