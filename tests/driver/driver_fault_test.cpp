// End-to-end: the files around a compile under faults, through the driver in the program folder
// and source folder of the driver's tests: files the copy must not replace, copies that cannot
// be made, records that cannot be stored, links, pipes, left-behind files, drivers at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compile/files/compile_record.h"
#include "compile/files/program_folder.h"
#include "driver_test_fixture.h"
#include "tests/support/record_entries.h"

#ifdef _WIN32
#include "compile/platform/unique_handle_win32.h"
#include "compile/platform/wide_text_win32.h"
#else
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace brassmill::test;

// --- the files around a compile under faults ----------------------------------------------------

// A source named like a file of the program folder never replaces it: the compile goes on with
// what stands there. Only an earlier source copy (".sma" in any case) is replaced.
TEST_F(DriverTest, ReplacesOnlyAnEarlierSourceCopy) {
    const std::string compiler = readFile(programFolder_ / "amxxpc.exe");
    const struct {
        std::string name;
        std::string inProgramFolder;  // what stood there before
        bool replaced;
    } cases[] = {
        {"compile.dat", "[keep.sma]\r\nAge=5\r\n", false},
        {"amxxpc.exe", compiler, false},
        {"amxxpc32.dll", "library", false},
        {"amxxpc32.so", "library", false},
        {"logs.txt", "an old log", false},
        {"brassmill-compile", "the driver", false},
        {"old.SMA", "an older copy", true},
        {"other.sMa", "an older copy", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(programFolder_ / c.name, c.inProgramFolder);
        writeBytes(sourceFolder_ / c.name, "the chosen source");
        // What stands there may be no plugin source at all: the compile runs, whatever its verdict.
        const auto result = run({source(c.name)});
        EXPECT_NE(result.status, 1) << result.err;
        EXPECT_NE(result.out.find(logBytes({kPluginNameLabel + c.name})), std::string::npos);
        const std::string now = readFile(programFolder_ / c.name);
        if (c.replaced) {
            EXPECT_EQ(now, "the chosen source");
        } else {
            // compile.dat, compiled as a source, gains its own record and keeps the others.
            EXPECT_EQ(now.substr(0, c.inProgramFolder.size()), c.inProgramFolder);
        }
    }
    EXPECT_EQ(brassmill::GetAgeFromDat(brassmill::ProgramFolder(folder()), "keep.sma"), 5);
}

#ifndef _WIN32
// Runs the action in a child process in which root, too, is held to file permissions: the
// capabilities that let it past them are dropped from the child's bounding set, so no program it
// starts has them. Gives the action's result; nothing when they could not be dropped.
std::optional<int> heldToFilePermissions(const std::function<int()>& action) {
    constexpr int kNotDropped = 125;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                                 ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)) {
            ::_exit(kNotDropped);
        }
        ::_exit(action() & 0xFF);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == kNotDropped) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

// A small file system of its own, mounted for a test where it runs as root, that can be filled.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directories(at);
        if (::geteuid() != 0) {
            why_ = "a file system can only be mounted by root";
        } else if (::mount("brassmill-test", at.c_str(), "tmpfs", 0, "size=4m") != 0) {
            why_ = std::string("a file system could not be mounted: ") + std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (why_.empty()) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Why it could not be mounted; empty when it is.
    const std::string& whyNot() const { return why_; }
    // Takes up every byte still free.
    void fill() const {
        std::ofstream filler(at_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
            filler.flush();
        }
    }

private:
    fs::path at_;
    std::string why_;
};
#endif

// A source copy that cannot be made ends the compile with the path the user gave and the
// system's reason (exit status 1), with no earlier copy in the program folder and after a
// compile of the source: nothing is compiled or recorded, and an earlier copy is neither
// compiled nor passed off as already compiled, and stays whole.
TEST_F(DriverTest, ACopyThatCannotBeMadeEndsTheCompile) {
    const std::string sourcePath = source("test.sma");
    const std::string edited = "#include <amxmodx>\r\n// " + std::string(64 * 1024, 'e') + "\r\n";
#ifdef _WIN32
    brassmill::UniqueHandle held;  // an editor that keeps the file to itself
#else
    std::optional<SmallDisk> disk;
#endif
    const struct {
        const char* what;
        std::function<std::string()> make;  // makes the fault; a reason it cannot be made here
        std::string reason;                 // the system's, at the end of the message
        bool reading = true;                // the source could not be read, or the copy written
        bool heldToPermissions = false;     // run where root, too, is held to file permissions
        bool onSmallDisk = false;           // the program folder on a small file system
    } cases[] = {
        {"the source moved away",
         [&] {
             fs::remove(sourceFolder_ / "test.sma");
             return std::string();
         },
         kNoFileReason},
        {"a folder in the source's place",
         [&] {
             fs::remove(sourceFolder_ / "test.sma");
             fs::create_directory(sourceFolder_ / "test.sma");
             return std::string();
         },
         kFolderInTheWayReason},
#ifdef _WIN32
        {"the source held by another program",
         [&] {
             held.reset(CreateFileW((sourceFolder_ / "test.sma").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
             return held ? std::string() : std::string("the source could not be held");
         },
         brassmill::systemErrorText(ERROR_SHARING_VIOLATION)},
#else
        // Where no file system can be mounted (not root, or not allowed), the full disk is left
        // out with the reason; on Windows it is not tried.
        {"the source unreadable",
         [&] {
             fs::permissions(sourceFolder_ / "test.sma", fs::perms::none);
             return std::string();
         },
         "Permission denied", true, true},
        {"the program folder's disk full",
         [&] {
             disk->fill();
             return std::string();
         },
         "No space left on device", false, false, true},
#endif
    };
    std::vector<std::string> notTried;
    int programFolders = 0;
    for (const auto& c : cases) {
        for (const bool compiledBefore : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (compiledBefore ? ", after a compile" : ""));
            const std::string name = "программа " + std::to_string(++programFolders);
#ifndef _WIN32
            disk.reset();
            if (c.onSmallDisk) {
                disk.emplace(root_ / name);
                if (!disk->whyNot().empty()) {
                    notTried.push_back(std::string(c.what) + ": " + disk->whyNot());
                    break;
                }
            }
#endif
            layOutProgramFolder(name + kDelimiter + "folder");
            writeSource("test.sma", "#include <amxmodx>\r\n");
            if (compiledBefore) {
                ASSERT_EQ(run({"test.sma"}).status, kPluginReady);
                writeSource("test.sma", edited);
            }
            const auto copy = brassmill::test::readBytes(programFolder_ / "test.sma");
            const auto record = brassmill::test::readBytes(programFolder_ / "compile.dat");
            const auto plugin =
                brassmill::test::readBytes(programFolder_ / "compiled" / "test.amxx");
            if (const std::string why = c.make(); !why.empty()) {
                notTried.push_back(std::string(c.what) + ": " + why);
                break;
            }
            const std::string mark = utf8(root_ / "compiler started");
            const auto compile = [&] { return run({"test.sma"}, {{"STAND_IN_MARK", mark}}); };
            DriverRun result;
#ifndef _WIN32
            if (c.heldToPermissions) {
                const auto status = heldToFilePermissions([&] { return compile().status; });
                if (!status) {
                    notTried.push_back(std::string(c.what) +
                                       ": root reads any file, and its capabilities to do so "
                                       "could not be dropped here");
                    break;
                }
                result = {*status, withStandInCompileTimesAsZero(readFile(root_ / "stdout")),
                          readFile(root_ / "stderr")};
            } else
#endif
            {
                result = compile();
            }
            EXPECT_EQ(result.status, kUserError);
            EXPECT_EQ(result.err, (c.reading ? "Cannot open file \"" + sourcePath + "\". "
                                             : "Cannot copy file \"" + sourcePath + "\" to \"" +
                                                   folder() + "test.sma\". ") +
                                      c.reason + "\n");
            EXPECT_EQ(result.out, logBytes({kLongTitle, kLongAuthors}));
            EXPECT_FALSE(fs::exists(mark));
            EXPECT_EQ(brassmill::test::readBytes(programFolder_ / "test.sma"), copy);
            EXPECT_EQ(brassmill::test::readBytes(programFolder_ / "compile.dat"), record);
            EXPECT_EQ(brassmill::test::readBytes(programFolder_ / "compiled" / "test.amxx"),
                      plugin);
#ifdef _WIN32
            held.reset();
#endif
            fs::remove_all(sourceFolder_ / "test.sma");
        }
    }
#ifndef _WIN32
    disk.reset();
#endif
    if (!notTried.empty()) {
        std::string reasons;
        for (const auto& reason : notTried) {
            reasons += "\n  " + reason;
        }
        GTEST_SKIP() << "not tried:" << reasons;
    }
}

// A record that cannot be stored hides nothing: the log is written and saved, then the error
// is reported with the system's reason.
TEST_F(DriverTest, ReportsARecordThatCannotBeStoredAfterTheLog) {
    fs::create_directory(programFolder_ / "compile.dat");
    const auto result = run({"--save-log", "test.sma"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, logBytes(compiledLog("test.sma")));
    EXPECT_EQ(withStandInCompileTimesAsZero(readFile(sourceFolder_ / "logs.txt")), result.out);
    const std::string start = "Unable to write to " + folder() + "compile.dat. ";
    EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
    EXPECT_GT(result.err.size(), start.size() + 1);
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1);
}

// compile.dat with a byte-order mark is read as the system reads it, and stays in its encoding
// with every other record.
TEST_F(DriverTest, KeepsTheRecordFilesEncoding) {
    const struct {
        const char* what;
        std::string mark;
        std::string otherRecord;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF", "[other.sma]\r\nAge=5\r\n"},
        {"UTF-16LE", "\xFF\xFE", brassmill::test::utf16Le(u"[other.sma]\r\nAge=5\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(programFolder_ / "compile.dat", c.mark + c.otherRecord);
        ASSERT_EQ(run({"test.sma"}).out, logBytes(compiledLog("test.sma")));
        const auto second = run({"test.sma"});
        EXPECT_NE(second.out.find("// Already compiled."), std::string::npos) << second.out;
        const std::string record = readFile(programFolder_ / "compile.dat");
        EXPECT_EQ(record.substr(0, c.mark.size() + c.otherRecord.size()), c.mark + c.otherRecord);
        EXPECT_EQ(brassmill::GetAgeFromDat(brassmill::ProgramFolder(folder()), "other.sma"), 5);
        fs::remove(programFolder_ / "compiled" / "test.amxx");
    }
}

#ifdef _WIN32
// Every start under Wine also starts a hidden console, so fewer rounds.
constexpr int kConcurrentRounds = 3;
#else
constexpr int kConcurrentRounds = 10;
#endif

// Four drivers compiling different plugins in one program folder at once lose no record and
// report no error. (The benchmark runs the long version.)
TEST_F(DriverTest, ConcurrentCompilesLoseNoRecord) {
    const ConcurrentCompiles result = compileAtOnce(std::vector<fs::path>(4, programFolder_));
    EXPECT_EQ(result.failures, std::vector<std::string>{});
    EXPECT_EQ(result.lost, 0);
}

#ifndef _WIN32
// Two program folders whose compile.dat is a link to one shared file (by a full path and by a
// relative one): their drivers take one lock, so compiles at once in both lose no record.
TEST_F(DriverTest, ProgramFoldersSharingALinkedRecordFileLoseNoRecord) {
    const fs::path second = root_ / "second program";
    brassmill::test::layOutProgramFolder(second, STAND_IN_COMPILER, kCompilerLibrary);
    fs::create_directory(root_ / "shared");
    writeBytes(root_ / "shared" / "compile.dat", "");
    fs::create_symlink(root_ / "shared" / "compile.dat", programFolder_ / "compile.dat");
    fs::create_symlink("../shared/compile.dat", second / "compile.dat");
    const ConcurrentCompiles result =
        compileAtOnce({programFolder_, second, programFolder_, second});
    EXPECT_EQ(result.failures, std::vector<std::string>{});
    EXPECT_EQ(result.lost, 0);
    EXPECT_TRUE(fs::is_symlink(programFolder_ / "compile.dat"));
    EXPECT_TRUE(fs::is_symlink(second / "compile.dat"));
}
#endif

}  // namespace

namespace brassmill::test {

ConcurrentCompiles DriverTest::compileAtOnce(const std::vector<fs::path>& programFolders) {
    const auto pluginName = [](std::size_t driver, int round) {
        return "p" + std::to_string(driver) + "_" + std::to_string(round) + ".sma";
    };
    const std::size_t drivers = programFolders.size();
    for (std::size_t driver = 0; driver < drivers; ++driver) {
        for (int round = 0; round < kConcurrentRounds; ++round) {
            writeSource(pluginName(driver, round), "x");
        }
    }
    std::vector<std::vector<std::string>> failures(drivers);
    std::vector<std::thread> threads;
    for (std::size_t driver = 0; driver < drivers; ++driver) {
        threads.emplace_back([&, driver] {
            for (int round = 0; round < kConcurrentRounds; ++round) {
                const std::string name = pluginName(driver, round);
                // The later --program-folder is the one that counts.
                const auto result = run({"--program-folder", utf8(programFolders[driver]), name},
                                        {}, "", "driver" + std::to_string(driver));
                if (result.status != 0 || !result.err.empty()) {
                    failures[driver].push_back(name + ": " + std::to_string(result.status) + " " +
                                               result.err);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ConcurrentCompiles result;
    for (std::size_t driver = 0; driver < drivers; ++driver) {
        result.failures.insert(result.failures.end(), failures[driver].begin(),
                               failures[driver].end());
        for (int round = 0; round < kConcurrentRounds; ++round) {
            const std::string folder = utf8(programFolders[driver]) + kDelimiter;
            result.lost += brassmill::GetAgeFromDat(brassmill::ProgramFolder(folder),
                                                    pluginName(driver, round)) == -1
                               ? 1
                               : 0;
        }
    }
    return result;
}

}  // namespace brassmill::test

namespace {

#ifndef _WIN32
using brassmill::test::shellQuoted;

// Runs the driver through the shell with the redirections given, in the source folder.
DriverRun runWithRedirections(const fs::path& folder, const std::vector<std::string>& arguments,
                              const std::string& redirections, const fs::path& root) {
    const int status = brassmill::test::runThroughShell(
        COMPILE_DRIVER, arguments, {}, folder,
        redirections + " 2>" + shellQuoted((root / "stderr").string()));
    return {status, "", readFile(root / "stderr")};
}

// What would hang or lie: a pipe as the source, standard input that cannot be read, standard
// output that cannot be written. Each ends with exit status 1 and a message, and the pasted
// plugin's file stays as it was.
TEST_F(DriverTest, RefusesWhatWouldHangOrLie) {
    ASSERT_EQ(::mkfifo((sourceFolder_ / "pipe.sma").c_str(), 0600), 0);
    writeBytes(programFolder_ / "pasted.sma", "kept");
    const std::string program = utf8(programFolder_);
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string redirections;
        std::string message;
    } cases[] = {
        {"a pipe as the source",
         {"pipe.sma"},
         "</dev/null >/dev/null",
         "Cannot open file \"" + source("pipe.sma") + "\". It is not a regular file\n"},
        {"a folder as standard input",
         {"--paste", "pasted"},
         "<. >/dev/null",
         "Cannot read the pasted source from standard input. Is a directory\n"},
        {"standard input closed",
         {"--paste", "pasted"},
         "<&- >/dev/null",
         "Cannot read the pasted source from standard input. Bad file descriptor\n"},
        {"standard output full",
         {"test.sma"},
         "</dev/null >/dev/full",
         "Cannot write the log to standard output. No space left on device\n"},
        {"standard output full, a whole batch",
         {"--all", "test.sma"},
         "</dev/null >/dev/full",
         "Cannot write the log to standard output. No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"--program-folder", program};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto result = runWithRedirections(sourceFolder_, arguments, c.redirections, root_);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(readFile(programFolder_ / "pasted.sma"), "kept");
    }
    EXPECT_FALSE(fs::exists(programFolder_ / "pipe.sma"));
}

// Files of the user's named like our temporary files stay however old they are, in the program
// folder and where the log is saved.
TEST_F(DriverTest, LeavesTheUsersFilesThatLookLikeOurTemporaryFiles) {
    const std::vector<fs::path> alike = {
        programFolder_ / ".brassmill-backup", programFolder_ / ".brassmill-ab12cd",
        sourceFolder_ / ".brassmill-backup", sourceFolder_ / ".brassmill-ab12cd"};
    for (const fs::path& path : alike) {
        writeBytes(path, "the user's");
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
    }
    const auto result = run({"--save-log", "test.sma"});
    EXPECT_EQ(result.status, kPluginReady) << result.err;
    for (const fs::path& path : alike) {
        EXPECT_EQ(readFile(path), "the user's") << path;
    }
}

// A line break in a file name is shown as an escape: each log line ends with the one CR LF.
TEST_F(DriverTest, KeepsEveryLogLineOneLine) {
    const std::string name = "two\nlines\r.sma";
    writeBytes(sourceFolder_ / name, "x");
    const auto result = run({source(name)});
    EXPECT_NE(result.status, 1) << result.err;
    EXPECT_NE(result.out.find("\r\n" + logBytes({kPluginNameLabel + "two\\nlines\\r.sma"})),
              std::string::npos)
        << result.out;
    for (std::size_t at = 0; (at = result.out.find_first_of("\r\n", at)) != std::string::npos;
         at += 2) {
        ASSERT_EQ(result.out.substr(at, 2), "\r\n") << "at byte " << at;
    }
}

// compile.dat, logs.txt and the source copy that are symbolic links: their targets get the new
// bytes, and the links stay.
TEST_F(DriverTest, WritesThroughSymbolicLinks) {
    fs::create_directory(root_ / "shared");
    writeBytes(root_ / "shared" / "compile.dat", "[other.sma]\r\nAge=5\r\n");
    writeBytes(root_ / "shared" / "test.sma", "an older copy");
    fs::create_symlink(root_ / "shared" / "compile.dat", programFolder_ / "compile.dat");
    fs::create_symlink("../shared/logs.txt", sourceFolder_ / "logs.txt");
    fs::create_symlink("../shared/test.sma", programFolder_ / "test.sma");
    const auto result = run({"--save-log", "test.sma"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(programFolder_ / "compile.dat"));
    EXPECT_TRUE(fs::is_symlink(sourceFolder_ / "logs.txt"));
    EXPECT_TRUE(fs::is_symlink(programFolder_ / "test.sma"));
    EXPECT_EQ(readFile(root_ / "shared" / "test.sma"), readFile(sourceFolder_ / "test.sma"));
    EXPECT_EQ(withStandInCompileTimesAsZero(readFile(root_ / "shared" / "logs.txt")), result.out);
    EXPECT_NE(readFile(root_ / "shared" / "compile.dat").find("[test.sma]"), std::string::npos);
    EXPECT_EQ(brassmill::GetAgeFromDat(brassmill::ProgramFolder(folder()), "other.sma"), 5);
    EXPECT_NE(run({"test.sma"}).out.find("// Already compiled."), std::string::npos);
}

// What a compiler leaves running never holds the compile nor outlives it: a compiler behind a
// wrapper script that leaves a process behind holding its output, in a session of its own or as
// a daemon that holds nothing. The compile ends with the compiler's verdict as soon as it has
// ended (a driver that waited would be ended by the time-out), and the process is gone.
TEST_F(DriverTest, WhatTheCompilerLeftRunningNeitherHoldsNorOutlivesTheCompile) {
    const std::string pidFile = utf8(root_ / "left behind.pid");
    // Started with the pid file's path as $1; the wrapper goes on once the pid stands there.
    const std::string leftBehind =
        "sh -c 'echo $$ > \"$1.part\"; mv \"$1.part\" \"$1\"; exec sleep 120'"
        " sh \"$PIDF\"";
    const std::string awaitPid = "while [ ! -s \"$PIDF\" ]; do sleep 0.01; done";
    const struct {
        const char* what;
        std::string script;
    } cases[] = {
        {"setsid, then exec the compiler",
         "setsid " + leftBehind + " &\n" + awaitPid + "\nexec \"$dir/amxxpc\" \"$@\""},
        {"the compiler, then a background process",
         "\"$dir/amxxpc\" \"$@\"\nrc=$?\n" + leftBehind + " &\n" + awaitPid + "\nexit $rc"},
        {"a daemon", "(setsid " + leftBehind + " </dev/null >/dev/null 2>&1 &)\n" + awaitPid +
                         "\nexec \"$dir/amxxpc\" \"$@\""},
    };
    const fs::path compiler = programFolder_ / "amxxpc";
    fs::rename(programFolder_ / "amxxpc.exe", compiler);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pidFile);
        fs::remove(programFolder_ / "compile.dat");
        writeBytes(programFolder_ / "amxxpc.exe",
                   "#!/bin/sh\ndir=$(dirname \"$0\")\nPIDF=" + shellQuoted(pidFile) + "\n" +
                       c.script + "\n");
        fs::permissions(programFolder_ / "amxxpc.exe", fs::perms::owner_all);
        const pid_t driver = startDriverOn(source("test.sma"), {});
        ASSERT_GT(driver, 0);
        const int status = brassmill::test::waitForExit(driver);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(withStandInCompileTimesAsZero(readFile(root_ / "stdout")),
                  logBytes(compiledLog("test.sma")));
        EXPECT_TRUE(recorded());
        const long pid = std::stol(readFile(pidFile).empty() ? "0" : readFile(pidFile));
        ASSERT_GT(pid, 0);
        EXPECT_EQ(brassmill::test::stillRunning({pid}), std::vector<long>{});
    }
}
#endif

}  // namespace
