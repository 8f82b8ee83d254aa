#include "compile/platform/console_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/processes.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include "compile/platform/unique_handle_win32.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace brassmill {

void PrintTo(const ChildExit& exit, std::ostream* out) {
    *out << (exit.normal ? "exited with " : "ended abnormally, ") << exit.code;
}

namespace {

using Lines = std::vector<std::string>;

// --- what differs between the platforms ---------------------------------------------------------

#ifdef _WIN32
// The command interpreter lies in the system folder, where the system looks for a bare name. It
// takes the quoted "exit" for the name of a program and ends with its status for a command it
// cannot find (saying so on standard error): it was found and ran.
const ConsoleCommand kBareNameCommand = {"cmd.exe", {"/c", "exit", "7"}};
const Lines kBareNameLines = {};
const ChildExit kBareNameExit = {true, 9009};
// A crash ends a program with an error status of the system.
const ChildExit kCrashExit = {false, static_cast<int>(0xC0000005)};
// Ends this process at once, running nothing of ours, as the task manager's "End task" does.
[[noreturn]] void killOurselves() {
    TerminateProcess(GetCurrentProcess(), 9);
    std::abort();
}
const auto kKilled = testing::ExitedWithCode(9);
// A double quote cannot be passed inside an argument there.
constexpr bool kPassesDoubleQuotes = false;
// A file is a program by its content alone; there is no mode that keeps one from running.
constexpr bool kHasExecutePermission = false;
const std::string kNotAProgramName = "not a program.exe";
// What the "fds" step reports: no input of ours. The child gets no input handle; Wine hands it
// that of the hidden console it starts with instead, which holds nothing to read.
void expectNoInputOfOurs(const Lines& report) {
    ASSERT_EQ(report.size(), 2u);
    EXPECT_NE(report[0], "stdin: data");
    EXPECT_TRUE(report[1] == "open: 1 2" || report[1] == "open: 0 1 2") << report[1];
}

// Puts a pipe holding unread text on our standard input for the test's length.
class StandardInputWithData {
public:
    StandardInputWithData() : saved_(GetStdHandle(STD_INPUT_HANDLE)) {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(readEnd_.receive(), writeEnd_.receive(), &inheritable, 0)) {
            return;
        }
        const char text[] = "typed text\n";
        DWORD written = 0;
        ok_ = WriteFile(writeEnd_.get(), text, sizeof text - 1, &written, nullptr) &&
              written == sizeof text - 1 && SetStdHandle(STD_INPUT_HANDLE, readEnd_.get());
    }
    ~StandardInputWithData() { SetStdHandle(STD_INPUT_HANDLE, saved_); }
    bool ok() const { return ok_; }

private:
    HANDLE saved_;
    UniqueHandle readEnd_;
    UniqueHandle writeEnd_;
    bool ok_ = false;
};

// A program started with no standard handles at all.
class OurStandardStreamsClosed {
public:
    OurStandardStreamsClosed() {
        for (int i = 0; i < 3; ++i) {
            saved_[i] = GetStdHandle(kStreams[i]);
            SetStdHandle(kStreams[i], nullptr);
        }
    }
    ~OurStandardStreamsClosed() {
        for (int i = 0; i < 3; ++i) {
            SetStdHandle(kStreams[i], saved_[i]);
        }
    }

private:
    static constexpr DWORD kStreams[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved_[3] = {};
};

// Every start under Wine also starts the hidden console's host: a third of a second each. A
// handle left behind per call shows after one call already; many calls only make it plainer.
constexpr int kManyCalls = 60;

// Handles have no list of their own here (and Wine's count of them stays 0), so each value a
// handle takes is asked about; the system hands out the lowest free ones, which lie far below
// the end of this range in a test process.
int countOpenHandles() {
    int count = 0;
    for (std::uintptr_t value = 4; value < (1u << 16); value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
        }
    }
    return count;
}
#else
// printf lies on the search path; it decodes the \n itself, as the runner passes it through.
const ConsoleCommand kBareNameCommand = {"printf", {"%s\\n%s", "one two", "three"}};
const Lines kBareNameLines = {"one two", "three"};
const ChildExit kBareNameExit = {true, 0};
const ChildExit kCrashExit = {false, SIGKILL};
[[noreturn]] void killOurselves() {
    ::kill(::getpid(), SIGKILL);
    std::abort();
}
const auto kKilled = testing::KilledBySignal(SIGKILL);
constexpr bool kPassesDoubleQuotes = true;
constexpr bool kHasExecutePermission = true;
const std::string kNotAProgramName = "not a program";
// What the "fds" step reports: no input of ours, and no descriptor beyond the standard three.
void expectNoInputOfOurs(const Lines& report) {
    EXPECT_EQ(report, (Lines{"stdin: eof", "open: 0 1 2"}));
}

// Puts a pipe holding unread text on our standard input for the test's length.
class StandardInputWithData {
public:
    StandardInputWithData() {
        // Our standard input may be closed (as under CI); then it is closed again afterwards.
        saved_ = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
        int ends[2];
        if (::pipe(ends) != 0) {
            return;
        }
        const char text[] = "typed text\n";
        ok_ = ::write(ends[1], text, sizeof text - 1) == sizeof text - 1;
        ::close(ends[1]);
        if (ends[0] != 0) {
            ok_ = ok_ && ::dup2(ends[0], 0) == 0;
            ::close(ends[0]);
        }
    }
    ~StandardInputWithData() {
        if (saved_ >= 0) {
            ::dup2(saved_, 0);
            ::close(saved_);
        } else {
            ::close(0);
        }
    }
    bool ok() const { return ok_; }

private:
    int saved_ = -1;
    bool ok_ = false;
};

// A desktop program may be started with 0..2 closed; new pipes then take those numbers.
class OurStandardStreamsClosed {
public:
    OurStandardStreamsClosed() {
        for (int fd = 0; fd < 3; ++fd) {
            saved_[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        }
        for (int fd = 0; fd < 3; ++fd) {
            ::close(fd);
        }
    }
    ~OurStandardStreamsClosed() {
        for (int fd = 0; fd < 3; ++fd) {
            ::dup2(saved_[fd], fd);
            ::close(saved_[fd]);
        }
    }

private:
    int saved_[3] = {-1, -1, -1};
};

constexpr int kManyCalls = 1000;

int countOpenHandles() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    int count = 0;
    while (::readdir(folder) != nullptr) {
        ++count;
    }
    ::closedir(folder);
    return count;
}
#endif

// Runs the command with its lines collected in `lines` on true; on false `lines` is exactly as
// it was.
bool GetConsoleOutput(const ConsoleCommand& command, Lines& lines, ChildExit* exit = nullptr,
                      std::string* whyNotStarted = nullptr) {
    Lines collected;
    const ConsoleLineSink collect = [&collected](std::string_view line) {
        collected.emplace_back(line);
    };
    if (!brassmill::GetConsoleOutput(command, collect, exit, whyNotStarted)) {
        return false;
    }
    lines = std::move(collected);
    return true;
}

// The helper program doing these steps.
ConsoleCommand child(std::vector<std::string> steps) {
    return {RUNNER_CHILD, std::move(steps)};
}

// The steps that make the helper start another one doing `steps`: "run" waits for it, as a
// wrapper script that does not exec the program does, "start" leaves it running.
std::vector<std::string> startingHelper(const std::string& how,
                                        const std::vector<std::string>& steps) {
    std::vector<std::string> all = {how, std::to_string(steps.size()), RUNNER_CHILD};
    all.insert(all.end(), steps.begin(), steps.end());
    return all;
}

// --- lines ------------------------------------------------------------------------------------

struct LineCase {
    const char* name;
    std::vector<std::string> steps;
    Lines expected;
};

void PrintTo(const LineCase& lineCase, std::ostream* out) {
    *out << lineCase.name;
}

class ConsoleRunnerLines : public testing::TestWithParam<LineCase> {};

TEST_P(ConsoleRunnerLines, ReplacesListWithStandardOutputLines) {
    Lines lines = {"left over from before"};
    ASSERT_TRUE(GetConsoleOutput(child(GetParam().steps), lines));
    EXPECT_EQ(lines, GetParam().expected);
}

const std::string kLongA(300, 'a');
const std::string kLongB(400, 'b');

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleRunnerLines,
    testing::Values(
        LineCase{"Nothing", {}, {}}, LineCase{"EmptyWrite", {"out", ""}, {}},
        LineCase{"TwoWordsCrLfNoEnd", {"out", "one\\r\\ntwo"}, {"one", "two"}},
        LineCase{"EmptyLineBetweenCrLfs", {"out", "one\\r\\n\\r\\ntwo\\r\\n"}, {"one", "", "two"}},
        LineCase{"LoneLf", {"out", "one\\ntwo"}, {"one", "two"}},
        LineCase{"LoneCr", {"out", "one\\rtwo"}, {"one", "two"}},
        LineCase{"LfCrGivesEmptyLine", {"out", "one\\n\\rtwo"}, {"one", "", "two"}},
        LineCase{"CrCrLfGivesEmptyLine", {"out", "one\\r\\r\\ntwo"}, {"one", "", "two"}},
        LineCase{"LineEndAtEndAddsNoLine", {"out", "one\\r"}, {"one"}},
        LineCase{"NulCutsText", {"out", "one\\ntw\\0o\\nthree"}, {"one", "tw"}},
        LineCase{"BytesKeptAsWritten", {"out", "caf\\xe9 \\xd0\\xb6\\tx"}, {"caf\xe9 \xd0\xb6\tx"}},
        // Lines longer than one read, written in pieces so they also span the child's writes.
        LineCase{"LinesSpanReads",
                 {"slow", kLongA + "\\r\\n" + kLongB + "\\n\\nend", "97"},
                 {kLongA, kLongB, "", "end"}},
        LineCase{"SplitCrLfAcrossWrites", {"slow", "one\\r\\ntwo\\r\\n", "4"}, {"one", "two"}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// --- arguments --------------------------------------------------------------------------------

// Each argument reaches the child whole, whatever it holds: on Windows the runner quotes them
// into one command line, which the child splits again.
TEST(ConsoleRunner, HandsEachArgumentOverWhole) {
    const std::vector<std::string> arguments = {"a  b",
                                                "",
                                                "\tlead and trail\t ",
                                                R"(C:\Tools\)",
                                                R"(C:\Tools\\)",
                                                R"(\\server\share)",
                                                "-oC:\\x y\\compiled\\"};
    std::vector<std::string> steps;
    for (const std::string& argument : arguments) {
        steps.insert(steps.end(), {"raw", argument});
    }
    Lines lines;
    ASSERT_TRUE(GetConsoleOutput(child(steps), lines));
    EXPECT_EQ(lines, arguments);
}

// A double quote would end the quoting on Windows and let the rest become arguments of their
// own; there the call refuses, elsewhere the argument arrives as it is.
TEST(ConsoleRunner, PassesADoubleQuoteWholeOrRefuses) {
    for (const std::string& argument : {std::string("x\" \"-oevil"), std::string("\"")}) {
        Lines lines = {"kept"};
        const bool started = GetConsoleOutput(child({"raw", argument}), lines);
        EXPECT_EQ(started, kPassesDoubleQuotes) << argument;
        EXPECT_EQ(lines, kPassesDoubleQuotes ? Lines{argument} : Lines{"kept"}) << argument;
    }
}

// --- how the child ends -------------------------------------------------------------------------

TEST(ConsoleRunner, TellsHowTheChildEnded) {
    const struct {
        std::vector<std::string> steps;
        ChildExit exit;
    } cases[] = {
        {{"out", "x"}, {true, 0}},
        {{"out", "last words\\n", "exit", "3"}, {true, 3}},
        {{"out", "last words\\n", "crash"}, kCrashExit},
    };
    for (const auto& c : cases) {
        Lines lines;
        ChildExit exit;
        ASSERT_TRUE(GetConsoleOutput(child(c.steps), lines, &exit)) << c.steps[1];
        EXPECT_EQ(exit, c.exit) << c.steps[1];
        EXPECT_EQ(lines.size(), 1u) << c.steps[1];  // its lines come back all the same
    }
}

TEST(ConsoleRunner, RunsTheChildInTheWorkingFolderGiven) {
    test::TempFolder folder("рабочая папка");
    ConsoleCommand command = child({"cwd"});
    command.workingFolder = test::utf8(folder.path());
    Lines lines;
    ASSERT_TRUE(GetConsoleOutput(command, lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(lines[0]), folder.path()))
        << lines[0];

    // Without one it is ours.
    ASSERT_TRUE(GetConsoleOutput(child({"cwd"}), lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(lines[0]),
                                            std::filesystem::current_path()));
}

#ifndef _WIN32
// A watcher serves run after run: each takes our environment and current folder as they are
// when it starts, not as they were when the watcher was made.
TEST(ConsoleRunner, EachRunTakesOurEnvironmentAndFolderAsTheyAreThen) {
    prepareConsoleRuns();
    const std::filesystem::path ours = std::filesystem::current_path();
    test::TempFolder folder;
    const ConsoleCommand command = child({"env", "BRASSMILL_RUN_TEST", "cwd"});
    Lines first;
    ASSERT_EQ(::setenv("BRASSMILL_RUN_TEST", "first", 1), 0);
    const bool firstStarted = GetConsoleOutput(command, first);
    ASSERT_EQ(::setenv("BRASSMILL_RUN_TEST", "second", 1), 0);
    std::filesystem::current_path(folder.path());
    Lines second;
    const bool secondStarted = GetConsoleOutput(command, second);
    std::filesystem::current_path(ours);
    ::unsetenv("BRASSMILL_RUN_TEST");

    ASSERT_TRUE(firstStarted && secondStarted);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0], "first");
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(first[1]), ours)) << first[1];
    EXPECT_EQ(second[0], "second");
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(second[1]), folder.path()))
        << second[1];
}
#endif

// --- ended from outside -------------------------------------------------------------------------

// Runs the command under `control`, which another thread cancels as soon as the file `mark`
// stands (never when `mark` is empty); false when it did not start.
bool runCancelledAtMark(ConsoleCommand command, RunControl& control, const std::string& mark,
                        Lines& lines, ChildExit& exit) {
    command.control = &control;
    std::thread canceller([&] {
        if (!mark.empty()) {
            test::awaitFile(mark);
            control.cancel();
        }
    });
    const bool started = GetConsoleOutput(command, lines, &exit);
    canceller.join();
    return started;
}

TEST(ConsoleRunner, CancelFromAnotherThreadEndsTheChildAndKeepsItsLines) {
    test::TempFolder folder;
    const std::string mark = folder.file("started");
    RunControl control;
    Lines lines;
    ChildExit exit;
    ASSERT_TRUE(runCancelledAtMark(
        child({"out", "before\\n", "mark", mark, "sleep", "60000", "out", "after\\n"}), control,
        mark, lines, exit));
    EXPECT_EQ(lines, (Lines{"before"}));
    EXPECT_FALSE(exit.normal) << testing::PrintToString(exit);
    EXPECT_TRUE(control.cancelled());
}

// A cancel reaches only the run it was sent to, however often it was sent: the next run, which
// may be served by the same watcher, runs whole.
TEST(ConsoleRunner, ARunAfterACancelledOneRunsWhole) {
    for (int round = 0; round < 3; ++round) {
        test::TempFolder folder;
        const std::string mark = folder.file("started");
        RunControl control;
        ConsoleCommand cancelled = child({"mark", mark, "sleep", "60000"});
        cancelled.control = &control;
        std::thread canceller([&] {
            test::awaitFile(mark);
            control.cancel();
            control.cancel();
        });
        Lines lines;
        ChildExit exit;
        const bool started = GetConsoleOutput(cancelled, lines, &exit);
        canceller.join();
        ASSERT_TRUE(started);
        EXPECT_FALSE(exit.normal);

        ASSERT_TRUE(
            GetConsoleOutput(child({"sleep", "300", "out", "whole", "exit", "3"}), lines, &exit));
        EXPECT_EQ(lines, (Lines{"whole"})) << round;
        EXPECT_EQ(exit, (ChildExit{true, 3})) << round;
    }
}

// One control serves a batch: its cancel ends every call running under it.
TEST(ConsoleRunner, OneCancelEndsEveryCallUnderTheControl) {
    test::TempFolder folder;
    RunControl control(2);
    ASSERT_EQ(control.calls(), 2u);
    ChildExit exits[2];
    std::thread calls[2];
    for (int i = 0; i < 2; ++i) {
        calls[i] = std::thread([&, i] {
            ConsoleCommand command =
                child({"mark", folder.file(std::to_string(i)), "sleep", "60000"});
            command.control = &control;
            Lines lines;
            EXPECT_TRUE(GetConsoleOutput(command, lines, &exits[i]));
        });
    }
    for (int i = 0; i < 2; ++i) {
        test::awaitFile(folder.file(std::to_string(i)));
    }
    control.cancel();
    for (int i = 0; i < 2; ++i) {
        calls[i].join();
        EXPECT_FALSE(exits[i].normal) << i;
    }
}

// What the child starts in turn ends with it, however it was started and whether the call is
// cancelled while it runs or the child ends and leaves it behind; neither may run on after the
// call, and the call does not wait for it, even where it holds the child's output open (were it
// waited for, its mark would stand).
TEST(ConsoleRunner, NothingTheChildStartedOutlivesOrHoldsTheCall) {
    const struct {
        const char* how;
        bool cancel;
    } cases[] = {
        {"run", true},      // a wrapper that waits for the program it started
        {"start", false},   // left behind without our streams
        {"leave", false},   // left behind holding the output
        {"detach", false},  // the same, in a session of its own
        {"detach", true},
        {"daemon", false},  // no child of the child's any more, in a session of its own
        {"daemon", true},
#ifdef _WIN32
        {"breakaway", false},  // asking to leave the job, too
        {"breakaway", true},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.cancel ? ", cancelled" : ", left behind"));
        test::TempFolder folder;
        const std::string pidFile = folder.file("grandchild");
        const std::string finished = folder.file("grandchild finished");
        std::vector<std::string> steps =
            startingHelper(c.how, {"pid", pidFile, "sleep", "60000", "mark", finished});
        const std::string saidDone = folder.file("said done");
        steps.insert(steps.end(), {"await", pidFile, "out", "done\\n", "mark", saidDone});
        if (c.cancel) {
            steps.insert(steps.end(), {"sleep", "60000"});
        }
        // A wrapper that waits gets no further than its program's start.
        const bool waits = std::string(c.how) == "run";
        RunControl control;
        Lines lines;
        ChildExit exit;
        ASSERT_TRUE(runCancelledAtMark(child(steps), control,
                                       !c.cancel ? ""
                                       : waits   ? pidFile
                                                 : saidDone,
                                       lines, exit));
        EXPECT_EQ(exit.normal, !c.cancel) << testing::PrintToString(exit);
        EXPECT_EQ(exit.code, c.cancel ? exit.code : 0);
        EXPECT_EQ(lines, waits ? Lines{} : Lines{"done"});
        const long pid = std::stol(test::readBytes(pidFile).value_or("0"));
        ASSERT_GT(pid, 0);
        EXPECT_EQ(test::stillRunning({pid}), std::vector<long>{});
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(finished)));
    }
}

// Each line reaches the sink as soon as it has ended, while the child still runs: here the sink
// ends the child at its first line, which it could not were the lines handed over at the end.
// A last line without a line end still comes once the output ends.
TEST(ConsoleRunner, HandsEachLineOverWhileTheChildRuns) {
    RunControl control;
    ConsoleCommand command = child({"out", "first\nsecond", "sleep", "60000", "out", "never\n"});
    command.control = &control;
    Lines lines;
    ChildExit exit;
    const ConsoleLineSink sink = [&](std::string_view line) {
        lines.emplace_back(line);
        control.cancel();
    };
    ASSERT_TRUE(GetConsoleOutput(command, sink, &exit));
    EXPECT_EQ(lines, (Lines{"first", "second"}));
    EXPECT_FALSE(exit.normal) << testing::PrintToString(exit);
}

// Our own end, by a kill that runs nothing of ours, ends the child and what it started, even a
// daemon that left its session: on Windows their job closes with us, on POSIX the watcher ends
// them.
class ConsoleRunnerDeathTest : public testing::TestWithParam<std::string> {};

TEST_P(ConsoleRunnerDeathTest, OurEndEndsTheChildAndWhatItStarted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string how = GetParam();
    {
        // Named alike in the process that dies, which runs this test again from its start, and
        // apart for each row, as CTest runs the rows at once.
        const std::string pidFile = test::utf8(std::filesystem::temp_directory_path() /
                                               ("brassmill-runner-death-test-" + how + ".pid"));
        std::filesystem::remove(std::filesystem::u8path(pidFile));
        std::vector<std::string> steps = startingHelper(how, {"pid", pidFile, "sleep", "30000"});
        steps.insert(steps.end(), {"sleep", "30000"});
        EXPECT_EXIT(
            {
                std::thread killer([&] {
                    test::awaitFile(pidFile);
                    killOurselves();
                });
                Lines lines;
                GetConsoleOutput(child(steps), lines);
                killer.join();
            },
            kKilled, "");
        const long pid = std::stol(test::readBytes(pidFile).value_or("0"));
        std::filesystem::remove(std::filesystem::u8path(pidFile));
        ASSERT_GT(pid, 0);
        EXPECT_EQ(test::stillRunning({pid}), std::vector<long>{});
    }
}

// By a wrapper that waits for its program, and by a daemon that is no child of it.
INSTANTIATE_TEST_SUITE_P(Starts, ConsoleRunnerDeathTest, testing::Values("run", "daemon"));

#ifndef _WIN32
// Whether the file at `path` is gone, given a while: the watcher removes files after we return
// or are gone.
bool goneInAWhile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !std::filesystem::exists(path);
}

// A program ended before it ended by itself may have left its files half-written: those it
// changed during the run are removed, by its watcher even when we are killed outright; a file it
// did not touch stays, and so does all it wrote when it ended by itself.
TEST(ConsoleRunnerOutputDeathTest, RemovesTheFilesAProgramEndedEarlyWasWriting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class End { ByItself, Cancelled, OurDeath };
    for (const End end : {End::ByItself, End::Cancelled, End::OurDeath}) {
        SCOPED_TRACE(static_cast<int>(end));
        // Named alike in the process that dies, which runs this test again from its start.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "brassmill-runner-outputs-test";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string made = (folder / "made.amx").string();
        const std::string rewritten = (folder / "rewritten.amxx").string();
        const std::string untouched = (folder / "untouched.amxx").string();
        const std::string pidFile = (folder / "pid").string();
        test::writeBytes(rewritten, "an earlier plugin");
        test::writeBytes(untouched, "an earlier plugin");
        ConsoleCommand command = child({"file", made, "half", "file", rewritten, "half", "pid",
                                        pidFile, "sleep", end == End::ByItself ? "0" : "60000"});
        command.outputFiles = {made, rewritten, untouched};
        Lines lines;
        if (end == End::OurDeath) {
            EXPECT_EXIT(
                {
                    std::thread killer([&] {
                        test::awaitFile(pidFile);
                        killOurselves();
                    });
                    GetConsoleOutput(command, lines);
                    killer.join();
                },
                kKilled, "");
        } else {
            RunControl control;
            ChildExit exit;
            ASSERT_TRUE(runCancelledAtMark(command, control, end == End::Cancelled ? pidFile : "",
                                           lines, exit));
        }
        if (end == End::ByItself) {
            EXPECT_EQ(test::readBytes(made), "half");
            EXPECT_EQ(test::readBytes(rewritten), "half");
        } else {
            EXPECT_TRUE(goneInAWhile(made));
            EXPECT_TRUE(goneInAWhile(rewritten));
        }
        EXPECT_EQ(test::readBytes(untouched), "an earlier plugin");
        std::filesystem::remove_all(folder);
    }
}
#endif

TEST(ConsoleRunner, ACancelledControlStartsNothing) {
    test::TempFolder folder;
    RunControl control;
    control.cancel();
    ConsoleCommand command = child({"mark", folder.file("started")});
    command.control = &control;
    Lines lines = {"kept"};
    EXPECT_FALSE(GetConsoleOutput(command, lines));
    EXPECT_EQ(lines, (Lines{"kept"}));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(folder.file("started"))));
}

// --- what else the child does ---------------------------------------------------------------

TEST(ConsoleRunner, ErrorFloodDoesNotStallChildOrReachLines) {
    // Far more than a pipe buffer on standard error before the last output line: a runner that
    // reads only standard output would wait for ever here.
    Lines lines;
    ASSERT_TRUE(GetConsoleOutput(child({"out", "first\\n", "err", "4194304", "out", "middle\\n",
                                        "err", "300", "out", "last"}),
                                 lines));
    // Sizes first: a line of standard error text would be megabytes long.
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[1].size(), 6u);
    EXPECT_EQ(lines, (Lines{"first", "middle", "last"}));
}

TEST(ConsoleRunner, FindsBareProgramNameOnPath) {
    Lines lines = {"left over"};
    ChildExit exit;
    ASSERT_TRUE(GetConsoleOutput(kBareNameCommand, lines, &exit));
    EXPECT_EQ(lines, kBareNameLines);
    EXPECT_EQ(exit, kBareNameExit);
}

TEST(ConsoleRunner, RunsAProgramWhosePathHoldsBlanksAndLettersOfAnyAlphabet) {
    // Greek and Japanese letters too, which no ANSI code page holds together with Cyrillic.
    test::TempFolder folder("runner проверка δοκιμή 日本");
    const std::filesystem::path copy =
        folder.path() / std::filesystem::u8path("дочерняя программа.exe");
    std::filesystem::copy_file(RUNNER_CHILD, copy);
    Lines lines;
    ASSERT_TRUE(GetConsoleOutput({test::utf8(copy), {"out", "ready"}}, lines));
    EXPECT_EQ(lines, (Lines{"ready"}));
}

// --- failing to start -------------------------------------------------------------------------

TEST(ConsoleRunnerStartFailure, LeavesListUntouched) {
    test::TempFolder folder("runner test");
    const std::string script = "#!/bin/sh\necho started\n";
    const auto makeFile = [&](const std::string& name, const std::string& content,
                              bool executable) {
        const std::filesystem::path path = folder.path() / name;
        test::writeBytes(path, content);
        using std::filesystem::perms;
        std::filesystem::permissions(
            path, executable ? perms::owner_all : perms::owner_read | perms::owner_write);
        return ConsoleCommand{test::utf8(path), {}};
    };
    std::vector<ConsoleCommand> commands = {
        {"", {}},
        {"   \t ", {}},
        {folder.file("no such program"), {"out", "x"}},
        {"brassmill-no-such-program-on-path", {"out", "x"}},
        makeFile(kNotAProgramName, "plain text, no program\n", true),
        {test::utf8(folder.path()), {}},
        {RUNNER_CHILD, {"out", "x"}, folder.file("no such folder")},
    };
    if (kHasExecutePermission) {
        commands.push_back(makeFile("not executable", script, false));
    }
    for (const ConsoleCommand& command : commands) {
        Lines lines = {"kept", ""};
        std::string why;
        EXPECT_FALSE(GetConsoleOutput(command, lines, nullptr, &why)) << command.program;
        EXPECT_EQ(lines, (Lines{"kept", ""})) << command.program;
        EXPECT_FALSE(why.empty()) << command.program;  // the system's reason, whatever it is
    }
    if (kHasExecutePermission) {
        // The same script does run once it may be executed, so the failure above is the mode's.
        Lines lines;
        EXPECT_TRUE(GetConsoleOutput(makeFile("not executable", script, true), lines));
        EXPECT_EQ(lines, (Lines{"started"}));
    }
}

// --- what the child gets of ours ------------------------------------------------------------

TEST(ConsoleRunner, ChildGetsNoInputAndNoneOfOurDescriptors) {
    StandardInputWithData input;
    ASSERT_TRUE(input.ok());
#ifndef _WIN32
    // Left open across exec on purpose: only the runner can keep it from the child.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 3);
#endif
    Lines lines;
    const bool started = GetConsoleOutput(child({"fds"}), lines);
#ifndef _WIN32
    ::close(inheritable);
#endif
    ASSERT_TRUE(started);
    expectNoInputOfOurs(lines);
}

TEST(ConsoleRunner, WorksWhenOurStandardStreamsAreClosed) {
    Lines lines;
    bool started = false;
    {
        OurStandardStreamsClosed closed;
        started = GetConsoleOutput(child({"out", "to out\\n", "err", "100000", "fds"}), lines);
    }
    ASSERT_TRUE(started);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "to out");
    expectNoInputOfOurs(Lines(lines.begin() + 1, lines.end()));
}

// --- nothing left behind ----------------------------------------------------------------------

TEST(ConsoleRunner, LeavesNoHandleOrChildBehindAfterManyCalls) {
    endPreparedConsoleRuns();  // a watcher that earlier tests in this process kept
    const int before = countOpenHandles();
    ASSERT_GT(before, 0);
    RunControl cancelled;
    cancelled.cancel();
    const std::vector<std::pair<ConsoleCommand, bool>> calls = {
        {child({"out", "a\\nb", "err", "70000", "exit", "1"}), true},
        {{test::TempFolder().file("no such program"), {}}, false},
        {{"", {}}, false},
        {{RUNNER_CHILD, {"out", "x"}, {}, &cancelled}, false},
    };
    for (int i = 0; i < kManyCalls; ++i) {
        const auto& [command, startable] = calls[i % calls.size()];
        Lines lines;
        bool started = GetConsoleOutput(command, lines);
#ifdef _WIN32
        // Under Wine on a loaded machine a process start now and then fails. A failed start
        // must close everything too, which the count below checks, so it is tried once more.
        if (startable && !started) {
            started = GetConsoleOutput(command, lines);
        }
#endif
        ASSERT_EQ(started, startable) << command.program;
    }
#ifndef _WIN32
    // One watcher served every call, one after another, and waits for the next: its two ends
    // are all that is open, and it has not ended.
    EXPECT_EQ(countOpenHandles(), before + 2);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), 0);
    endPreparedConsoleRuns();
#endif
    EXPECT_EQ(countOpenHandles(), before);
#ifndef _WIN32
    // Every child has been waited for: there is none left to reap.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
#endif
}

}  // namespace
}  // namespace brassmill
