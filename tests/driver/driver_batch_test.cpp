// End-to-end: the driver compiles whole folders (--all) in a program folder whose path holds a
// blank, with the stand-in as the compiler, steered by the stand_in.cfg beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compile/text/windows_1251.h"
#include "driver_test_support.h"
#include "tests/support/processes.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "compile/platform/unique_fd_posix.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace brassmill::test;

const std::string kAlreadyCompiled = "// Already compiled.";

// Runs the driver to its end in `folder`, reading nothing, with its standard output and error
// going to files; gives its exit code, or -1 when it did not run or end normally.
int runDriver(const std::vector<std::string>& arguments, const fs::path& folder,
              const fs::path& out, const fs::path& err) {
    return runProgram(COMPILE_DRIVER, arguments, {}, folder, std::nullopt, out, err);
}

std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = bytes.find("\r\n"); end != std::string::npos;
         start = end + 2, end = bytes.find("\r\n", start)) {
        lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "output does not end with CR LF";
    return lines;
}

// One plugin's log as the batch printed it.
struct PrintedLog {
    std::string plugin;
    bool alreadyCompiled = false;
};

// The logs in the order printed, each starting with the long banner, and the last line.
struct PrintedBatch {
    std::vector<PrintedLog> logs;
    std::string summary;
};

PrintedBatch readBatch(const std::string& out) {
    PrintedBatch batch;
    const std::vector<std::string> lines = linesOf(out);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == kLongTitle) {
            batch.logs.emplace_back();
        } else if (lines[i].rfind(kPluginNameLabelBytes, 0) == 0 && !batch.logs.empty()) {
            batch.logs.back().plugin = lines[i].substr(kPluginNameLabelBytes.size());
        } else if (lines[i] == kAlreadyCompiled && !batch.logs.empty()) {
            batch.logs.back().alreadyCompiled = true;
        }
    }
    if (!lines.empty()) {
        batch.summary = lines.back();
    }
    return batch;
}

class DriverBatchTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.path();
        programFolder_ = root_ / "program folder";
        sources_ = root_ / "my plugins";
        fs::create_directories(sources_);
        layOutProgramFolder(programFolder_, STAND_IN_COMPILER, COMPILER_LIBRARY);
    }

    DriverRun run(const std::vector<std::string>& arguments, const fs::path& programFolder = {}) {
        std::vector<std::string> all = {
            "--program-folder", utf8(programFolder.empty() ? programFolder_ : programFolder)};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const std::string tag = std::to_string(runs_++);
        DriverRun result;
        result.status = runDriver(all, root_, root_ / ("out" + tag), root_ / ("err" + tag));
        result.out = withStandInCompileTimesAsZero(readBytes(root_ / ("out" + tag)).value_or(""));
        result.err = readBytes(root_ / ("err" + tag)).value_or("");
        return result;
    }

    void writeSources(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            writeBytes(sources_ / name, "// " + name + "\r\n");
        }
    }

    std::string source(const std::string& name) const { return utf8(sources_ / name); }
    std::string sources() const { return utf8(sources_); }

    bool pluginWritten(const std::string& name) const {
        return fs::is_regular_file(programFolder_ / "compiled" /
                                   (fs::path(name).stem().string() + ".amxx"));
    }

    // Which plugins compile.dat holds a record for: each one's section header.
    bool recorded(const std::string& name) const {
        const std::string records = readBytes(programFolder_ / "compile.dat").value_or("");
        return records.find("[" + name + "]") != std::string::npos;
    }

    brassmill::test::TempFolder temp_{"brassmill-batch"};
    fs::path root_, programFolder_, sources_;
    std::atomic<int> runs_ = 0;  // runs may go on at once
};

// --- a table of folders, each compiled with one job and with four ----------------------------

struct BatchCase {
    const char* name = "";
    std::vector<std::string> files;           // written into the sources folder
    std::vector<std::string> compiledBefore;  // compiled by a batch of their own first
    std::vector<std::string> blocked;         // a folder stands where the plugin would be written
    std::string standInSettings;              // stand_in.cfg beside the compiler
    std::vector<std::string> arguments;       // "@" is the sources folder, "@x" a file in it
    std::vector<std::string> printed;         // the plugin of each log, in the order printed
    std::set<std::size_t> alreadyCompiledAt;  // which of those say "Already compiled."
    std::vector<std::string> written;         // plugins present afterwards
    std::string summary;
    int status = 0;
};

void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << c.name;
}

class DriverBatchTableTest : public DriverBatchTest,
                             public testing::WithParamInterface<std::tuple<BatchCase, unsigned>> {};

TEST_P(DriverBatchTableTest, PrintsEachLogWholeInTheOrderGivenThenTheCounts) {
    const auto& [c, jobs] = GetParam();
    writeSources(c.files);
    fs::create_directories(sources_ / "nested.sma");  // a folder is no source, and not entered
    writeSources({"nested.sma/deep.sma"});
    if (!c.compiledBefore.empty()) {
        std::vector<std::string> before = {"--all"};
        for (const std::string& name : c.compiledBefore) {
            before.push_back(source(name));
        }
        ASSERT_EQ(run(before).status, 0);
    }
    for (const std::string& name : c.blocked) {
        fs::create_directories(programFolder_ / "compiled" / (name + ".amxx"));
    }
    writeBytes(programFolder_ / "stand_in.cfg", c.standInSettings);

    std::vector<std::string> arguments = {"--all", "--jobs", std::to_string(jobs)};
    for (const std::string& argument : c.arguments) {
        arguments.push_back(argument == "@"           ? sources()
                            : argument.front() == '@' ? source(argument.substr(1))
                                                      : argument);
    }
    const DriverRun result = run(arguments);
    EXPECT_EQ(result.status, c.status) << result.err;

    const PrintedBatch batch = readBatch(result.out);
    std::vector<std::string> printed;
    std::set<std::size_t> alreadyCompiledAt;
    for (std::size_t i = 0; i < batch.logs.size(); ++i) {
        printed.push_back(batch.logs[i].plugin);
        if (batch.logs[i].alreadyCompiled) {
            alreadyCompiledAt.insert(i);
        }
    }
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(alreadyCompiledAt, c.alreadyCompiledAt);
    EXPECT_EQ(batch.summary, c.summary);
    for (const std::string& name : c.written) {
        EXPECT_TRUE(pluginWritten(name)) << name;
        EXPECT_TRUE(recorded(name)) << name;
    }
    EXPECT_FALSE(pluginWritten("deep.sma"));
}

const BatchCase kBatchCases[] = {
    {.name = "FreshFolderInNameOrder",
     .files = {"b.sma", "a.sma", "D.SMA", "c.sma", "notes.txt", "e.sma.bak"},
     .arguments = {"@"},
     .printed = {"a.sma", "b.sma", "c.sma", "D.SMA"},
     .written = {"a.sma", "b.sma", "c.sma", "D.SMA"},
     .summary = "4 compiled, 0 already compiled, 0 failed.",
     .status = 0},
    {.name = "FilesInTheOrderGiven",
     .files = {"a.sma", "b.sma", "c.sma"},
     .arguments = {"@c.sma", "@a.sma", "@b.sma"},
     .printed = {"c.sma", "a.sma", "b.sma"},
     .written = {"a.sma", "b.sma", "c.sma"},
     .summary = "3 compiled, 0 already compiled, 0 failed.",
     .status = 0},
    {.name = "MixedSuccessesFailuresAndAlreadyCompiled",
     .files = {"a.sma", "b.sma", "c.sma", "d.sma", "e.sma"},
     .compiledBefore = {"b.sma", "d.sma"},
     .blocked = {"c"},
     // A named file that is not there fails with an error (its log is the banner alone, as the
     // copy fails before the header); a plugin named twice compiles once.
     .arguments = {"@", "@missing.sma", "@a.sma"},
     .printed = {"a.sma", "b.sma", "c.sma", "d.sma", "e.sma", "", "a.sma"},
     .alreadyCompiledAt = {1, 3, 6},
     .written = {"a.sma", "b.sma", "d.sma", "e.sma"},
     .summary = "2 compiled, 3 already compiled, 2 failed.",
     .status = 1},
    {.name = "CompilerWritesNoPlugin",
     .files = {"a.sma", "b.sma", "c.sma"},
     .standInSettings = "STAND_IN_NO_OUTPUT=1\r\nSTAND_IN_EXIT=1\r\n",
     .arguments = {"@"},
     .printed = {"a.sma", "b.sma", "c.sma"},
     .summary = "0 compiled, 0 already compiled, 3 failed.",
     .status = 3},
    {.name = "EmptyFolder",
     .files = {"readme.txt"},
     .arguments = {"@"},
     .summary = "0 compiled, 0 already compiled, 0 failed.",
     .status = 0},
};

INSTANTIATE_TEST_SUITE_P(Folders, DriverBatchTableTest,
                         testing::Combine(testing::ValuesIn(kBatchCases), testing::Values(1U, 4U)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Jobs" +
                                    std::to_string(std::get<1>(info.param));
                         });

// --- the bytes of each log ---------------------------------------------------------------------

TEST_F(DriverBatchTest, PrintsTheSameBytesAsOneCompileOfEachPlugin) {
    writeSources({"one.sma", "two.sma", "three.sma"});
    ASSERT_EQ(run({source("two.sma")}).status, 0);  // already compiled in the batch

    // A second program folder in the same state, compiled one plugin at a time.
    const fs::path other = root_ / "program folder";
    const fs::path copy = root_ / "program folder 2";
    fs::copy(other, copy, fs::copy_options::recursive);
    const DriverRun batch = run({"--all", "--jobs", "3", sources()});
    EXPECT_EQ(batch.status, 0) << batch.err;

    std::string expected;
    for (const std::string name : {"one.sma", "three.sma", "two.sma"}) {
        const DriverRun single = run({source(name)}, copy);
        EXPECT_EQ(single.status, 0) << single.err;
        expected += single.out;
    }
    // The stand-in names the program folder's copy of the source and the plugin it writes.
    for (auto at = expected.find(utf8(copy)); at != std::string::npos;
         at = expected.find(utf8(copy), at)) {
        expected.replace(at, utf8(copy).size(), utf8(other));
        at += utf8(other).size();
    }
    expected += "2 compiled, 1 already compiled, 0 failed.\r\n";
    EXPECT_EQ(batch.out, expected);
}

TEST_F(DriverBatchTest, SavesThePrintedTextToLogsTxt) {
    writeSources({"a.sma", "b.sma"});
    writeBytes(root_ / "logs.txt", std::string(5000, 'o'));  // replaced, not appended to
    const DriverRun result = run({"--save-log", "--all", sources()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(withStandInCompileTimesAsZero(readBytes(root_ / "logs.txt").value_or("")),
              result.out);
    EXPECT_EQ(readBatch(result.out).logs.size(), 2U);
}

// A plugin whose log does not fit Windows-1251 is printed as a single compile prints it (UTF-8
// behind a byte-order mark) between logs in Windows-1251; logs.txt holds the whole text in one
// encoding, UTF-8 behind one mark.
TEST_F(DriverBatchTest, SavesTextThatWindows1251CannotHoldAsUtf8) {
    writeSources({"a.sma", "c.sma"});
    writeBytes(sources_ / "b.sma", "#error \xE6\x97\xA5\xE6\x9C\xAC\r\n");  // UTF-8
    const DriverRun result = run({"--save-log", "--all", "--jobs", "2", sources()});
    EXPECT_EQ(result.status, 3) << result.err;
    const std::string mark = "\xEF\xBB\xBF";
    const auto markAt = result.out.find(mark);
    ASSERT_NE(markAt, std::string::npos);
    EXPECT_GT(markAt, 0U);
    EXPECT_EQ(result.out.find(mark, markAt + 1), std::string::npos);
    EXPECT_NE(result.out.find("\xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos);
    // The part before the mark is a's log, in Windows-1251; b's and c's follow in UTF-8 (c's is
    // plain ASCII but for the Windows-1251 labels).
    const std::string saved =
        withStandInCompileTimesAsZero(readBytes(root_ / "logs.txt").value_or(""));
    const std::string afterMark = result.out.substr(markAt + mark.size());
    const auto cAt = afterMark.find(kLongTitle + "\r\n", 1);
    ASSERT_NE(cAt, std::string::npos);
    EXPECT_EQ(saved, mark + brassmill::decodeWindows1251(result.out.substr(0, markAt)) +
                         afterMark.substr(0, cAt) +
                         brassmill::decodeWindows1251(afterMark.substr(cAt)));
}

// Each plugin's log is printed as soon as its turn comes, not kept for the end: the second
// compile cannot end (its compiler waits for a file the test makes) before the first plugin's
// log has been printed whole.
TEST_F(DriverBatchTest, PrintsEachLogBeforeTheNextCompileEnds) {
    writeSources({"a.sma", "b.sma"});
    const fs::path gates = root_ / "gates";
    fs::create_directories(gates);
    writeBytes(gates / "a.sma", "");  // a's compiler goes on at once
    writeBytes(programFolder_ / "stand_in.cfg", "STAND_IN_WAIT_FOR=" + utf8(gates / "*") + "\r\n");
    const fs::path out = root_ / "gated out";
    int status = -1;
    std::thread driver([&] {
        status = runDriver({"--program-folder", utf8(programFolder_), "--all", "--jobs", "1",
                            source("a.sma"), source("b.sma")},
                           root_, out, root_ / "gated err");
    });
    // a's log ends with its compile time between two rules.
    const auto wholeLogOfA = [&] {
        const std::string text = readBytes(out).value_or("");
        const auto name = text.find(kPluginNameLabelBytes + "a.sma\r\n");
        const auto time =
            text.find(kCompileTimeLabelBytes, name == std::string::npos ? text.size() : name);
        return time != std::string::npos &&
               text.find("\r\n" + std::string(43, '_') + "\r\n", time) != std::string::npos;
    };
    // Only a driver that keeps the log back waits this long, for ever without the file below.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!wholeLogOfA() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool printedBeforeBEnded = wholeLogOfA();
    const bool bPrinted = readBytes(out).value_or("").find("b.sma") != std::string::npos;
    writeBytes(gates / "b.sma", "");
    driver.join();
    EXPECT_TRUE(printedBeforeBEnded) << "a's log came only once b's compile had ended";
    EXPECT_FALSE(bPrinted);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBatch(withStandInCompileTimesAsZero(readBytes(out).value_or(""))).summary,
              "2 compiled, 0 already compiled, 0 failed.");
}

TEST_F(DriverBatchTest, FailsEveryPluginWhenTheCompilerIsMissing) {
    writeSources({"a.sma", "b.sma"});
    fs::remove(programFolder_ / "amxxpc.exe");
    const DriverRun result = run({"--all", sources()});
    EXPECT_EQ(result.status, 3);
    const std::string log =
        kLongTitle + "\r\n" + kLongAuthors + "\r\n" + "// Could not find amxxpc.exe\r\n";
    EXPECT_EQ(result.out, log + log + "0 compiled, 0 already compiled, 2 failed.\r\n");
}

TEST_F(DriverBatchTest, AnswersAWrongBatchCommandLineWithUsage) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--all"},
                                               {"--all", "--jobs", "0", "x"},
                                               {"--all", "--jobs", "two", "x"},
                                               {"--all", "--jobs"},
                                               {"--jobs", "2", "x"},
                                               {"--all", "--short-banner", "x"},
                                               {"--all", "--paste", "p", "x"}}) {
        const DriverRun result = run(arguments);
        EXPECT_EQ(result.status, 2) << arguments.size();
        EXPECT_NE(result.err.find("usage: brassmill-compile"), std::string::npos);
        EXPECT_EQ(result.out, "");
    }
}

// --- many compiles at once ----------------------------------------------------------------------

std::vector<std::string> pluginNames(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("plugin" + std::to_string(100 + i) + ".sma");
    }
    return names;
}

TEST_F(DriverBatchTest, RecordsEveryPluginWhenManyEndAtOnce) {
    // The compiles end together, so their stores of compile.dat fall together.
    const auto names = pluginNames(16);
    writeSources(names);
    writeBytes(programFolder_ / "stand_in.cfg", "STAND_IN_SLEEP_MS=100\r\n");
    const DriverRun result = run({"--all", "--jobs", "8", sources()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readBatch(result.out).summary, "16 compiled, 0 already compiled, 0 failed.");
    for (const std::string& name : names) {
        EXPECT_TRUE(recorded(name)) << name;
    }
    EXPECT_EQ(readBatch(run({"--all", "--jobs", "8", sources()}).out).summary,
              "0 compiled, 16 already compiled, 0 failed.");
}

TEST_F(DriverBatchTest, SharesTheProgramFolderWithASecondDriver) {
    const auto names = pluginNames(8);
    writeSources(names);
    writeBytes(programFolder_ / "stand_in.cfg", "STAND_IN_SLEEP_MS=50\r\n");
    DriverRun first;
    DriverRun second;
    const std::vector<std::string> arguments = {"--all", "--jobs", "2", sources()};
    std::thread other([&] { second = run(arguments); });
    first = run(arguments);
    other.join();

    for (const DriverRun* driver : {&first, &second}) {
        EXPECT_EQ(driver->status, 0) << driver->err;
        const PrintedBatch batch = readBatch(driver->out);
        std::vector<std::string> printed;
        for (const PrintedLog& log : batch.logs) {
            printed.push_back(log.plugin);
        }
        EXPECT_EQ(printed, names);
    }
    for (const std::string& name : names) {
        EXPECT_TRUE(pluginWritten(name)) << name;
        EXPECT_EQ(readBytes(programFolder_ / name), "// " + name + "\r\n");
    }
    // Whatever record a store of the other process overwrote, the file stays whole: one more
    // batch compiles at most those again, and then every plugin counts as compiled.
    const DriverRun again = run({"--all", sources()});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readBatch(run({"--all", sources()}).out).summary,
              "0 compiled, 8 already compiled, 0 failed.");
}

#ifndef _WIN32
// --- a batch ended early
// --------------------------------------------------------------------------

class DriverBatchEndTest : public DriverBatchTest {
protected:
    // Starts the driver on the sources folder with two jobs, the stand-in behind a wrapper
    // script that does `prelude` first; its standard output goes to `out`, its error to a file.
    pid_t startBatch(const std::string& prelude, int out) {
        compiler_ = putCompilerBehindAWrapper(programFolder_, prelude);
        err_ = brassmill::UniqueFd(
            ::open((root_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        return startDriver(
            {"--program-folder", utf8(programFolder_), "--all", "--jobs", "2", sources()}, {},
            root_, out, err_.get());
    }

    fs::path compiler_;
    brassmill::UniqueFd err_;
};

// A stop request ends every compile running: each logs its cancel, nothing is recorded, no
// compiler is left running, no further source is compiled, and no summary follows.
TEST_F(DriverBatchEndTest, AStopRequestCancelsEveryRunningCompile) {
    writeSources({"a.sma", "b.sma", "c.sma"});
    const brassmill::UniqueFd out(
        ::open((root_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const pid_t driver = startBatch(
        "export STAND_IN_MARK=\"$dir/started $(basename \"$1\")\" STAND_IN_SLEEP_MS=600000",
        out.get());
    ASSERT_GT(driver, 0);
    awaitFile(programFolder_ / "started a.sma");
    awaitFile(programFolder_ / "started b.sma");
    const std::vector<long> compilers = processesOf(compiler_);
    EXPECT_EQ(compilers.size(), 2u);
    ::kill(driver, SIGTERM);
    EXPECT_EQ(exitStatusOf(driver), 128 + SIGTERM);

    const std::string timeRule(43, '_');
    std::string expected;
    for (const std::string name : {"a.sma", "b.sma"}) {
        expected += kLongTitle + "\r\n" + kLongAuthors + "\r\n" + kHeaderRule + "\r\n" +
                    kPluginNameLabelBytes + name + "\r\n" + kHeaderRule + "\r\n";
        for (const std::string& line : brassmill::test::kStandInBannerLog) {
            expected += line + "\r\n";
        }
        expected += "// Compile cancelled.\r\n" + timeRule + "\r\n" + kCompileTimeLabelBytes +
                    "0 sec\r\n" + timeRule + "\r\n";
    }
    EXPECT_EQ(withStandInCompileTimesAsZero(readBytes(root_ / "out").value_or("")), expected);
    EXPECT_EQ(readBytes(root_ / "err").value_or(""), "");
    EXPECT_EQ(stillRunning(compilers), std::vector<long>{});
    EXPECT_FALSE(fs::exists(programFolder_ / "started c.sma"));
    EXPECT_FALSE(fs::exists(programFolder_ / "compile.dat"));
}

// Standard output that nobody reads any more (`| head` ended) ends the batch as a stop does, but
// with a message and exit status 1; the driver does not die of the broken pipe, leaving its
// compilers running.
TEST_F(DriverBatchEndTest, AClosedOutputEndsTheBatch) {
    writeSources({"a.sma", "b slow.sma"});
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    brassmill::UniqueFd readEnd(ends[0]);
    brassmill::UniqueFd writeEnd(ends[1]);
    readEnd.reset();  // the first log the driver prints meets a closed pipe
    // The slow compile runs before the first one ends.
    const pid_t driver = startBatch(
        "case \"$1\" in\n"
        "*slow*) export STAND_IN_MARK=\"$dir/slow started\" STAND_IN_SLEEP_MS=600000 ;;\n"
        "*) while [ ! -e \"$dir/slow started\" ]; do sleep 0.01; done ;;\n"
        "esac",
        writeEnd.get());
    ASSERT_GT(driver, 0);
    writeEnd.reset();
    EXPECT_EQ(exitStatusOf(driver), 1);
    EXPECT_EQ(readBytes(root_ / "err").value_or(""),
              "Cannot write the log to standard output. Broken pipe\n");
    EXPECT_TRUE(fs::exists(programFolder_ / "slow started"));
    EXPECT_EQ(stillRunning(processesOf(compiler_)), std::vector<long>{});
    EXPECT_FALSE(pluginWritten("b slow.sma"));
    EXPECT_FALSE(recorded("b slow.sma"));
}
#endif

}  // namespace
