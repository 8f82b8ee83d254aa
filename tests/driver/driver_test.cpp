// End-to-end: the driver runs compile commands in a program folder whose path holds a blank and
// Cyrillic letters, laid out as for the real compiler (the stand-in as amxxpc.exe, its library
// and include folder beside it), from a source folder of the same kind as current directory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compile/compile_commands.h"
#include "compile/files/compile_record.h"
#include "compile/platform/file_services.h"
#include "compile/text/windows_1251.h"
#include "driver_test_fixture.h"
#include "driver_test_support.h"
#include "tests/support/log_lines.h"
#include "tests/support/processes.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include "compile/platform/unique_handle_win32.h"
#include "compile/platform/wide_text_win32.h"
#else
#include <elf.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "compile/platform/unique_fd_posix.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace brassmill::test;

TEST_F(DriverTest, CompilesAChosenFileFromAnotherFolderIntoTheProgramFolder) {
    const auto result = run({"\"" + source("test.sma") + "\""});
    EXPECT_EQ(result.status, kPluginReady) << result.err;
    EXPECT_EQ(result.out, logBytes(compiledLog("test.sma")));
    EXPECT_TRUE(fs::is_directory(programFolder_ / "compiled"));
    EXPECT_EQ(readFile(programFolder_ / "test.sma"), "#include <amxmodx>\r\n");
    EXPECT_EQ(readFile(programFolder_ / "compiled" / "test.amxx"),
              "stand-in plugin\n#include <amxmodx>\r\n");
    EXPECT_TRUE(recorded());
}

TEST_F(DriverTest, HandsTheCompilerEachPathAsOneArgument) {
    writeSource("a b -o x.sma", "x");
    const auto result = run({"\"" + source("a b -o x.sma") + "\""}, {{"STAND_IN_ARGS", "1"}});
    const std::string arguments =
        logBytes({"// ", "// argument 1: [" + folder() + "a b -o x.sma]",
                  "// argument 2: [-o" + folder() + "compiled" + kDelimiter + "a b -o x.amxx]",
                  "// argument 3: [-i" + sourceFolder() + "]"});
    EXPECT_NE(result.out.find(arguments), std::string::npos) << result.out;
}

TEST_F(DriverTest, SkipsAnUnchangedPluginAndCompilesAnEditedOneAgain) {
    const std::string editorText = source("test.sma");
    ASSERT_EQ(run({editorText}).status, kPluginReady);
    const std::string copy = utf8(programFolder_ / "test.sma");
    const auto copied = brassmill::fileVersion(copy);
    ASSERT_TRUE(copied.has_value());

    const auto second = run({editorText});
    EXPECT_EQ(second.status, kPluginReady);
    EXPECT_EQ(second.out, logBytes(header("test.sma") + kAlreadyCompiled));
    EXPECT_EQ(brassmill::fileVersion(copy), copied) << "a current copy is not written again";

    // An edit: new text, and a last-write time an hour later (stamps count in 2 seconds).
    writeSource("test.sma", "#include <amxmodx>\r\n// edited\r\n");
    fs::last_write_time(sourceFolder_ / "test.sma",
                        fs::last_write_time(sourceFolder_ / "test.sma") + std::chrono::hours(1));
    const auto third = run({editorText});
    EXPECT_EQ(third.out, logBytes(compiledLog("test.sma")));
    EXPECT_EQ(readFile(programFolder_ / "test.sma"), "#include <amxmodx>\r\n// edited\r\n");
    EXPECT_EQ(fs::last_write_time(programFolder_ / "test.sma"),
              fs::last_write_time(sourceFolder_ / "test.sma"));
}

TEST_F(DriverTest, CompilesAgainWhenAnIncludeFileIsEdited) {
    // The source's own stamp and bytes stay as they are; only the include changes.
    const fs::path includes[] = {programFolder_ / "include" / "amxmodx.inc",
                                 sourceFolder_ / "helper.inc", programFolder_ / "current.inc",
                                 programFolder_ / "include" / "nested.inc"};
    writeBytes(includes[1], "#include <nested>\r\n");
    writeBytes(includes[2], "stock current() {}\r\n");
    writeBytes(includes[3], "stock nested() {}\r\n");
    const std::string text =
        "#include <amxmodx>\r\n#include \"helper\"\r\n#include \"current\"\r\n";
    writeBytes(sourceFolder_ / "inc.sma", text);
    const std::string editorText = source("inc.sma");
    ASSERT_EQ(run({editorText}).status, 0);
    for (const fs::path& include : includes) {
        SCOPED_TRACE(utf8(include));
        ASSERT_EQ(run({editorText}).out, logBytes(alreadyCompiledLog("inc.sma")));
        writeBytes(include, readFile(include) + "// edited\r\n");
        EXPECT_EQ(run({editorText}).out, logBytes(compiledLog("inc.sma")));
    }
}

TEST_F(DriverTest, CompilesAgainAfterAnEditWithinOneStampStep) {
    // Paste, compile, fix a typo and compile again, all within two seconds: the last-write
    // time, and so the stamp, is the same both times.
    const fs::path path = sourceFolder_ / "test.sma";
    const auto lastWrite = fs::last_write_time(path);
    ASSERT_EQ(run({source("test.sma")}).status, 0);
    writeBytes(path, "#include <amxmodx> \n");  // as long as before
    fs::last_write_time(path, lastWrite);
    EXPECT_EQ(run({source("test.sma")}).out, logBytes(compiledLog("test.sma")));
    EXPECT_EQ(fs::last_write_time(programFolder_ / "test.sma"), lastWrite);
    EXPECT_EQ(run({source("test.sma")}).out, logBytes(alreadyCompiledLog("test.sma")));
}

// A record an older version wrote names no plugin file, so it cannot tell whose plugin stands in
// compiled/: the plugin compiles once more, and from then on counts as compiled.
TEST_F(DriverTest, ARecordWithoutItsPluginFileCompilesOnceMore) {
    const struct {
        const char* what;
        std::string keptUpTo;  // the record is cut before this entry
    } olderRecords[] = {{"Age and Digest", "Plugin="}, {"Age alone", "Digest="}};
    for (const auto& older : olderRecords) {
        SCOPED_TRACE(older.what);
        fs::remove(programFolder_ / "compile.dat");
        ASSERT_EQ(run({source("test.sma")}).status, 0);
        const std::string record = readFile(programFolder_ / "compile.dat");
        ASSERT_NE(record.find("\r\n" + older.keptUpTo), std::string::npos) << record;
        writeBytes(programFolder_ / "compile.dat", record.substr(0, record.find(older.keptUpTo)));
        EXPECT_EQ(run({source("test.sma")}).out, logBytes(compiledLog("test.sma")));
        EXPECT_EQ(run({source("test.sma")}).out, logBytes(alreadyCompiledLog("test.sma")));
    }
}

// A plugin in compiled/ that another source made never passes for this source's: the three ways
// it could, each a run of compiles. Whenever a compile says "Already compiled", the plugin must
// be the one the stand-in makes of that very source.
TEST_F(DriverTest, APluginMadeFromAnotherSourceNeverPassesForThisOnes) {
    // Every source gets a last-write time some hours after this one, so a source put back gets
    // its old stamp, and sources of one step have the same.
    const auto start = fs::last_write_time(sourceFolder_ / "test.sma") - std::chrono::hours(24);
    struct Compile {
        std::string source = {};  // in the source folder
        std::string text = {};    // written to it first, unless empty, with...
        int hour = 0;             // ...this last-write time, in hours after the start
        std::map<std::string, std::string> env = {};  // the stand-in's settings
        bool slowInBackground = false;  // the next compile runs while this one's compiler sleeps
        bool alreadyCompiled = false;   // the verdict expected
    };
    const std::map<std::string, std::string> kSlow = {{"STAND_IN_SLEEP_MS", "1500"}};
    const struct {
        const char* what;
        std::vector<Compile> compiles;
    } cases[] = {
        {"a.sma and a.txt both make a.amxx",
         {{"a.sma", "// A\r\n"},
          {"a.txt", "// T\r\n"},
          {"a.sma"},
          {"a.sma", "", 0, {}, false, true}}},
        {"a compiler that crashed after writing, then the source put back with its old time",
         {{"b.sma", "// X\r\n"},
          {"b.sma", "// Y\r\n", 1, {{"STAND_IN_CRASH", "1"}}},
          {"b.sma", "// X\r\n"},
          {"b.sma", "", 0, {}, false, true}}},
        {"one name from two folders at once, the first slow",
         {{"one/c.sma", "// one\r\n", 0, kSlow, true},
          {"two/c.sma", "// two\r\n"},
          {"one/c.sma"},
          {"one/c.sma", "", 0, {}, false, true},
          {"two/c.sma"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::thread background;
        const fs::path mark = root_ / "compiler started";
        for (std::size_t step = 0; step < c.compiles.size(); ++step) {
            const Compile& compile = c.compiles[step];
            SCOPED_TRACE("compile " + std::to_string(step + 1) + ": " + compile.source);
            const fs::path path = sourceFolder_ / compile.source;
            if (!compile.text.empty()) {
                fs::create_directories(path.parent_path());
                writeBytes(path, compile.text);
                fs::last_write_time(path, start + std::chrono::hours(compile.hour));
            }
            const auto check = [this, path](const DriverRun& result, bool alreadyCompiled) {
                const bool said = result.out.find("// Already compiled.") != std::string::npos;
                EXPECT_EQ(said, alreadyCompiled) << result.out;
                if (said) {
                    EXPECT_EQ(
                        readFile(programFolder_ / "compiled" / (path.stem().string() + ".amxx")),
                        "stand-in plugin\n" + readFile(path));
                }
            };
            if (compile.slowInBackground) {
                fs::remove(mark);
                auto env = compile.env;
                env["STAND_IN_MARK"] = utf8(mark);
                background =
                    std::thread([this, env, path, check, expected = compile.alreadyCompiled] {
                        check(run({utf8(path)}, env, "", "background"), expected);
                    });
                while (!fs::exists(mark)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                continue;
            }
            check(run({utf8(path)}, compile.env), compile.alreadyCompiled);
            if (background.joinable()) {
                background.join();
            }
        }
    }
}

TEST_F(DriverTest, AMissingTryIncludeCountsOnlyOnceItAppears) {
    const std::string maybe = "#tryinclude \"maybe\"\r\n";
    writeBytes(sourceFolder_ / "maybe.sma", maybe);
    ASSERT_EQ(run({source("maybe.sma")}).status, 0);
    EXPECT_EQ(run({source("maybe.sma")}).out, logBytes(alreadyCompiledLog("maybe.sma")));
    writeBytes(sourceFolder_ / "maybe.inc", "");  // now it counts
    EXPECT_EQ(run({source("maybe.sma")}).out, logBytes(compiledLog("maybe.sma")));
}

// What the compiler says of a plugin with errors or warnings, how the driver ends, and whether
// the plugin counts as compiled the next time.
TEST_F(DriverTest, LogsTheCompilersVerdictAndRecordsOnlyAPluginItWrote) {
    const struct {
        const char* name;
        std::string source;
        Lines messages;  // "{F}" stands for the program folder
        int status;
    } cases[] = {
        {"warnings.sma", "#include <amxmodx>\r\n#warning old call\r\n\r\n#warning other\r\n",
         Lines{"// {F}warnings.sma(2) : warning 237: user warning: old call",
               "// {F}warnings.sma(4) : warning 237: user warning: other"} +
             kSizes + Lines{"// ", "// 2 Warnings.", "// Done."},
         kPluginReady},
        {"errors.sma",
         "#warning first\r\n#bogus\r\n#nonsense\r\n",
         {"// {F}errors.sma(1) : warning 237: user warning: first",
          "// {F}errors.sma(2) : error 031: unknown directive",
          "// {F}errors.sma(3) : error 031: unknown directive", "// ", "// 2 Errors.",
          "// Could not locate output file {F}compiled" + kDelimiter +
              "errors.amx (compile failed)."},
         kNoPlugin},
        {"fatal.sma",
         "#include <amxmodx>\r\n#include <missing>\r\n",
         {"// {F}fatal.sma(2) : fatal error 100: cannot read from file: \"missing\"", "// ",
          "// Compilation aborted.", "// 1 Error.",
          "// Could not locate output file {F}compiled" + kDelimiter +
              "fatal.amx (compile failed)."},
         kNoPlugin},
    };
    for (const auto& c : cases) {
        fs::remove(programFolder_ / "compile.dat");
        writeSource(c.name, c.source);
        Lines messages;
        for (std::string line : c.messages) {
            for (auto at = line.find("{F}"); at != std::string::npos; at = line.find("{F}")) {
                line.replace(at, 3, folder());
            }
            messages.push_back(line);
        }
        const auto first = run({source(c.name)});
        EXPECT_EQ(first.status, c.status) << c.name;
        EXPECT_EQ(first.out, logBytes(header(c.name) + kStandInBannerLog + messages + kTimeLines))
            << c.name;
        const bool written = c.status == kPluginReady;
        EXPECT_EQ(recorded(), written) << c.name;
        EXPECT_EQ(
            fs::exists(programFolder_ / "compiled" / (fs::path(c.name).stem().string() + ".amxx")),
            written)
            << c.name;
        // A plugin that failed compiles again; one that was written counts as compiled.
        const auto second = run({source(c.name)});
        EXPECT_EQ(second.status, c.status) << c.name;
        EXPECT_EQ(second.out.find("// Already compiled.") != std::string::npos, written) << c.name;
    }
}

TEST_F(DriverTest, RecordsNothingWhenTheCompilerFailedAfterWritingOrWroteNothing) {
    const std::vector<std::map<std::string, std::string>> failures = {
        {{"STAND_IN_EXIT", "1"}},       // wrote the plugin, then ended with status 1
        {{"STAND_IN_CRASH", "1"}},      // wrote the plugin, then crashed
        {{"STAND_IN_NO_OUTPUT", "1"}},  // said "Done." but wrote nothing
    };
    for (const auto& failure : failures) {
        fs::remove(programFolder_ / "compile.dat");
        const auto failed = run({source("test.sma")}, failure);
        EXPECT_EQ(failed.status, kNoPlugin) << failure.begin()->first;
        EXPECT_FALSE(recorded()) << failure.begin()->first;
        // The log is as the compiler left it.
        EXPECT_EQ(failed.out.rfind(logBytes(header("test.sma") + kStandInBannerLog), 0), 0u)
            << failed.out;
        const auto again = run({source("test.sma")});
        EXPECT_EQ(again.status, kPluginReady);
        EXPECT_EQ(again.out, logBytes(compiledLog("test.sma"))) << failure.begin()->first;
    }
}

TEST_F(DriverTest, AlwaysCompilesASourceWhoseTimeHasNoStamp) {
    // 1975 lies before the stamps' first year: the stamp is -1, as for a missing file.
    const std::chrono::sys_seconds sys1975 = std::chrono::sys_days(std::chrono::year(1975) / 6 / 1);
    fs::last_write_time(sourceFolder_ / "test.sma",
                        std::chrono::time_point_cast<fs::file_time_type::duration>(
                            std::chrono::file_clock::from_sys(sys1975)));
    for (int i = 0; i < 2; ++i) {
        const auto result = run({source("test.sma")});
        EXPECT_EQ(result.status, kPluginReady);
        EXPECT_EQ(result.out, logBytes(compiledLog("test.sma"))) << "compile " << i;
    }
}

TEST_F(DriverTest, LogsTheOneLineOfACompilerThatCannotLoadItsLibrary) {
    fs::remove(programFolder_ / kCompilerLibrary);
    const auto result = run({source("test.sma")});
    EXPECT_EQ(result.status, kNoPlugin);
    EXPECT_EQ(result.out,
              logBytes(header("test.sma") + Lines{"// " + kNoLibraryLine} + kTimeLines));
    EXPECT_FALSE(recorded());
}

TEST_F(DriverTest, FindsAQuotedIncludeBesideThePickedSource) {
    writeSource("uses helper.sma", "#include <amxmodx>\r\n#include \"helper\"\r\n");
    writeSource("helper.inc", "#warning from the helper\r\n");
    const auto found = run({"\"" + source("uses helper.sma") + "\""});
    EXPECT_EQ(found.status, kPluginReady);
    EXPECT_EQ(found.out, logBytes(header("uses helper.sma") + kStandInBannerLog +
                                  Lines{"// " + sourceFolder() +
                                        "helper.inc(1) : warning 237: user warning: "
                                        "from the helper"} +
                                  kSizes + Lines{"// ", "// 1 Warning.", "// Done."} + kTimeLines));

    // Pasted source has no folder of its own: the compiler gets none to search.
    const auto pasted =
        run({"--paste", "pasted"}, {{"STAND_IN_ARGS", "1"}}, "#include \"helper\"\r\n");
    EXPECT_EQ(pasted.status, kNoPlugin);
    EXPECT_EQ(pasted.out.find(": [-i"), std::string::npos) << pasted.out;
    EXPECT_NE(pasted.out.find("cannot read from file: \"helper\""), std::string::npos);
}

// The compiler echoes the source's bytes: UTF-8 text shows as the user wrote it, Windows-1251
// text too, and logs.txt is Windows-1251 unless a character does not fit. The program folder's
// Cyrillic letters come in the system's encoding on the same line (UTF-8 on Linux, the ANSI
// code page on Windows), so one of the sources makes lines that mix both.
TEST_F(DriverTest, ShowsMessageTextAsTheSourceHoldsIt) {
    const struct {
        const char* name;
        std::string text;      // the #error text in the source
        std::string shown;     // as the log shows it
        bool fitsWindows1251;  // logs.txt in Windows-1251, else UTF-8 with a byte-order mark
    } cases[] = {
        {"utf8.sma", "Устаревшая функция", "Устаревшая функция", true},
        {"cp1251.sma", "\xD3\xF1\xF2\xE0\xF0\xE5\xE2\xF8\xE0\xFF", "Устаревшая", true},
        {"wide.sma", "日本語 ✓", "日本語 ✓", false},
    };
    for (const auto& c : cases) {
        writeSource(c.name, "#include <amxmodx>\r\n#error " + c.text + "\r\n");
        const auto result = run({"--save-log", source(c.name)});
        const Lines log =
            header(c.name) + kStandInBannerLog +
            Lines{"// " + folder() + c.name + "(2) : fatal error 111: user error: " + c.shown,
                  "// ", "// Compilation aborted.", "// 1 Error.",
                  "// Could not locate output file " + folder() + "compiled" + kDelimiter +
                      fs::path(c.name).stem().string() + ".amx (compile failed)."} +
            kTimeLines;
        std::string expected;
        if (c.fitsWindows1251) {
            expected = logBytes(log);
        } else {
            expected = "\xEF\xBB\xBF";
            for (const auto& line : log) {
                expected += line + "\r\n";
            }
        }
        EXPECT_EQ(result.status, kNoPlugin) << c.name;
        EXPECT_EQ(result.out, expected) << c.name;
        EXPECT_EQ(withStandInCompileTimesAsZero(readFile(sourceFolder_ / "logs.txt")), expected)
            << c.name;
    }
}

// A source that is not where the editor says (mistyped, moved) is no plugin: the compile ends
// with the path as given, and what stands in the program folder under its name is neither
// compiled nor changed.
TEST_F(DriverTest, RefusesAMissingSourceAndCompilesNothingInItsPlace) {
    writeBytes(programFolder_ / "kept.sma", "kept");
    const std::string missing = source("nowhere") + kDelimiter + "kept.sma";
    const auto result = run({missing});
    EXPECT_EQ(result.status, kUserError);
    EXPECT_EQ(result.err, "Cannot open file \"" + missing + "\". " + kNoFolderReason + "\n");
    EXPECT_EQ(result.out, logBytes({kLongTitle, kLongAuthors}));
    EXPECT_EQ(readFile(programFolder_ / "kept.sma"), "kept");
    EXPECT_FALSE(fs::exists(programFolder_ / "compiled" / "kept.amxx"));
    EXPECT_FALSE(recorded());
}

// The compiler's banner is dropped, and nothing else: a compiler that fails before its banner
// is heard whole.
TEST_F(DriverTest, DropsTheCompilersBannerAndNoOtherLine) {
    const struct {
        std::string printed;
        Lines logged;
    } cases[] = {
        {"", {}},
        {"AMX Mod X Compiler 1.8.2\\r\\nb\\r\\nc\\r\\nd\\r\\ne", {"// d", "// e"}},
        {"AMX Mod X Compiler 1.10.0\\r\\nb\\r\\n", {}},
        {"one failure line\\n", {"// one failure line"}},
        {"a\\nb\\nc\\nd", {"// a", "// b", "// c", "// d"}},
    };
    for (const auto& c : cases) {
        const auto result = run(
            {"test.sma"},
            {{"STAND_IN_QUIET", "1"}, {"STAND_IN_NO_OUTPUT", "1"}, {"STAND_IN_PRINT", c.printed}});
        EXPECT_EQ(result.out, logBytes(header("test.sma") + c.logged + kTimeLines)) << c.printed;
    }
}

// The stand-in's banner has the compiler's shape, three lines and an empty one, but says plainly
// that it is Brassmill's stand-in and not the compiler; the log keeps it, so no one takes the
// stand-in's "Done." and plugin for the compiler's.
TEST_F(DriverTest, TheStandInSaysInEveryLogThatItIsNoCompiler) {
    writeBytes(root_ / "empty", "");
    ASSERT_EQ(runProgram(utf8(programFolder_ / "amxxpc.exe"),
                         {source("test.sma"), "-o" + utf8(root_ / "x.amxx")}, {}, programFolder_,
                         root_ / "empty", root_ / "banner", root_ / "banner err"),
              0);
    const std::string printed = readFile(root_ / "banner");
    std::vector<std::string> lines;
    for (std::size_t start = 0; lines.size() < 4;) {
        const auto end = printed.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << printed;
        lines.push_back(printed.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(lines[0].rfind("AMX Mod X Compiler", 0), std::string::npos);
    EXPECT_NE(lines[0].find("Brassmill's stand-in"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("NOT the AMX Mod X compiler"), std::string::npos) << lines[0];
    EXPECT_FALSE(lines[1].empty());
    EXPECT_FALSE(lines[2].empty());
    EXPECT_EQ(lines[3], "");

    const auto result = run({"test.sma"});
    EXPECT_EQ(
        result.out.rfind(logBytes(header("test.sma") + Lines{"// " + lines[0], "// " + lines[1],
                                                             "// " + lines[2], "// "}),
                         0),
        0U)
        << result.out;
}

TEST_F(DriverTest, StandInTakesItsSettingsFromAFileBesideIt) {
    // How the window program, which passes no environment of its own, steers the stand-in.
    writeBytes(programFolder_ / "stand_in.cfg", "STAND_IN_QUIET=1\r\nSTAND_IN_LINES=2\r\n");
    const auto result = run({"test.sma"});
    EXPECT_EQ(result.out,
              logBytes(header("test.sma") + Lines{"// message 1", "// message 2"} + kTimeLines));
}

TEST_F(DriverTest, DecodesEachLineAsUtf8OrElseAsWindows1251) {
    // Windows-1251 text, the same in UTF-8, bytes that are neither, a lone CR, and a NUL after
    // which nothing counts.
    const auto result =
        run({"test.sma"}, {{"STAND_IN_PRINT",
                            "\\xCE\\xF8\\xE8\\xE1\\xEA\\xE0\\r"
                            "\\xD0\\x9E\\xD1\\x88\\xD0\\xB8\\xD0\\xB1\\xD0\\xBA\\xD0\\xB0\\n"
                            "x\\xFF\\x98\\r\\n\\0never\\r\\n"}});
    EXPECT_NE(result.out.find(logBytes({"// ", "// Ошибка", "// Ошибка"}) + "// x\xFF\x98\r\n" +
                              kTimeRule),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("never"), std::string::npos);
}

#ifndef _WIN32
// A 32-bit ELF program whose loader is at `loader`: exec fails at the loader (or, where the
// kernel runs no 32-bit programs, at the format) before anything of it runs.
std::string elf32ProgramWithLoader(const std::string& loader) {
    Elf32_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS32;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_386;
    header.e_version = EV_CURRENT;
    header.e_entry = 0x08048000;
    header.e_phoff = sizeof header;
    header.e_ehsize = sizeof header;
    header.e_phentsize = sizeof(Elf32_Phdr);
    header.e_phnum = 1;
    Elf32_Phdr interpreter{};
    interpreter.p_type = PT_INTERP;
    interpreter.p_offset = sizeof header + sizeof interpreter;
    interpreter.p_filesz = interpreter.p_memsz = static_cast<Elf32_Word>(loader.size() + 1);
    interpreter.p_flags = PF_R;
    interpreter.p_align = 1;
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) +
           std::string(reinterpret_cast<const char*>(&interpreter), sizeof interpreter) + loader +
           '\0';
}
#endif

// A compiler that cannot be started: the log says "// Internal error." and then why.
TEST_F(DriverTest, LogsWhyTheCompilerCouldNotStart) {
    const fs::path compiler = programFolder_ / "amxxpc.exe";
    const auto useCompiler = [&](const std::string& bytes, bool executable) {
        fs::remove(compiler);
        writeBytes(compiler, bytes);
        fs::permissions(compiler, executable ? fs::perms::owner_all
                                             : fs::perms::owner_read | fs::perms::owner_write);
    };
    // Where the kernel runs no 32-bit program, exec says "Exec format error" instead.
    const std::string kNo32Bit =
        "this system lacks 32-bit support (on Debian, the package libc6-i386";
    const struct {
        const char* name;
        std::function<void()> layOut;
        std::string reason;
        bool whole = true;  // else a part of the reason
    } cases[] = {
#ifdef _WIN32
        {"not a program", [&] { useCompiler("not a program", true); },
         // The system's text names the program it could not start.
         brassmill::systemErrorText(ERROR_BAD_EXE_FORMAT,
                                    brassmill::widen(folder() + "amxxpc.exe").value_or(L""))},
#else
        {"not executable", [&] { useCompiler("#!/bin/sh\n", false); }, "Permission denied"},
        {"its loader missing", [&] { useCompiler(readFile(MISSING_LOADER_PROGRAM), true); },
         "No such file or directory: its loader /nonexistent/ld.so is missing"},
        {"32-bit, its loader missing",
         [&] { useCompiler(elf32ProgramWithLoader("/nonexistent/ld-linux.so.2"), true); }, kNo32Bit,
         false},
        {"its interpreter missing", [&] { useCompiler("#!/nonexistent/sh\n", true); },
         "No such file or directory: its interpreter /nonexistent/sh is missing"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.layOut();
        const auto result = run({"test.sma"});
        EXPECT_EQ(result.status, kNoPlugin);
        const std::string logStart = logBytes(header("test.sma") + Lines{"// Internal error."}) +
                                     "// amxxpc.exe could not be started: ";
        ASSERT_EQ(result.out.substr(0, logStart.size()), logStart) << result.out;
        const std::string reason = result.out.substr(logStart.size());
        if (c.whole) {
            EXPECT_EQ(reason, brassmill::encodeWindows1251(c.reason).value_or(c.reason) + "\r\n");
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            EXPECT_EQ(reason.find("\r\n"), reason.size() - 2) << reason;
        }
    }
}

TEST_F(DriverTest, NeverLetsAFileNameAddCompilerArguments) {
    const std::string name = "x\" \"-oevil.sma";
    writeSource(name, "x");
    const auto result = run({source(name)}, {{"STAND_IN_ARGS", "1"}});
    if (kPassesDoubleQuotes) {
        EXPECT_NE(result.out.find(logBytes({"// argument 1: [" + folder() + name + "]"})),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.status, kPluginReady);
    } else {
        // No Windows file name holds a double quote: there is no such source to copy.
        EXPECT_EQ(result.out, logBytes({kLongTitle, kLongAuthors}));
        EXPECT_EQ(result.err.rfind("Cannot open file \"" + source(name) + "\". ", 0), 0u)
            << result.err;
        EXPECT_EQ(result.status, kUserError);
    }
    EXPECT_FALSE(fs::exists(programFolder_ / "compiled" / "evil.amxx"));
}

TEST_F(DriverTest, StopsAfterThreeLinesWhenTheCompilerIsMissing) {
    fs::remove(programFolder_ / "amxxpc.exe");
    fs::create_directory(programFolder_ / "amxxpc.exe");  // a folder of that name does not count
    const auto result = run({"--save-log", "test.sma"});
    EXPECT_EQ(result.status, kNoPlugin);
    EXPECT_EQ(result.out, logBytes({kLongTitle, kLongAuthors, "// Could not find amxxpc.exe"}));
    EXPECT_FALSE(fs::exists(programFolder_ / "compiled"));
    EXPECT_FALSE(fs::exists(sourceFolder_ / "logs.txt"));
}

#ifndef _WIN32
// A program folder whose path is about as long as the system takes: the compiler in it cannot be
// reached by its full path, and the log says so rather than that it is missing.
TEST_F(DriverTest, SaysWhenTheCompilersPathIsTooLong) {
    fs::path folder = root_;
    while (folder.native().size() < 4090) {
        folder /= std::string(std::min<std::size_t>(200, 4091 - folder.native().size()), 'd');
    }
    fs::create_directories(folder);
    const fs::path ours = fs::current_path();
    // Made from within the folder: its full path is too long to make it by.
    fs::current_path(folder);
    writeBytes("amxxpc.exe", "a compiler");
    fs::current_path(ours);
    programFolder_ = folder;
    const auto result = run({"test.sma"});
    EXPECT_EQ(result.status, kNoPlugin) << result.err;
    EXPECT_EQ(result.out,
              logBytes({kLongTitle, kLongAuthors,
                        "// The path is too long to reach amxxpc.exe: File name too long"}));
    fs::current_path(folder);
    fs::remove("amxxpc.exe");
    fs::current_path(ours);
}
#endif

TEST_F(DriverTest, ShortBannerCommandRunsEvenWithAnEmptyEditor) {
    const auto result = run({"--short-banner", ""}, {{"STAND_IN_ARGS", "1"}});
    EXPECT_EQ(result.status, kNoPlugin);
    const std::string expectedStart =
        logBytes(Lines{"**********************AMXXPC compile.exe**********************",
                       "**********************by the AMX Mod X Dev Team**********************",
                       kHeaderRule, kPluginNameLabel, kHeaderRule} +
                 kStandInBannerLog +
                 Lines{"// argument 1: [" + folder() + "]",
                       "// argument 2: [-o" + folder() + "compiled" + kDelimiter + ".amxx]",
                       "// " + folder() + "(0) : fatal error 100: cannot read from file: \"" +
                           folder() + "\""});
    EXPECT_EQ(result.out.substr(0, expectedStart.size()), expectedStart);
}

TEST_F(DriverTest, SavesTheLogToLogsTxtInTheCurrentDirectory) {
    writeBytes(sourceFolder_ / "logs.txt", std::string(5000, 'o'));  // replaced, not appended to
    const auto result = run({"--save-log", "test.sma"});
    EXPECT_EQ(result.status, kPluginReady);
    EXPECT_EQ(withStandInCompileTimesAsZero(readFile(sourceFolder_ / "logs.txt")), result.out);
    EXPECT_EQ(result.out, logBytes(compiledLog("test.sma")));
}

TEST_F(DriverTest, ReportsALogThatCannotBeSaved) {
    fs::create_directory(sourceFolder_ / "logs.txt");
    const auto result = run({"--save-log", "test.sma"});
    EXPECT_EQ(result.status, kUserError);
    EXPECT_EQ(result.out, logBytes(compiledLog("test.sma")));  // the compile still ran
    EXPECT_EQ(result.err,
              "Cannot create file \"" + source("logs.txt") + "\". " + kFolderInTheWayReason + "\n");
}

TEST_F(DriverTest, WritesPastedSourceUnderThePluginName) {
    const struct {
        std::string name;
        std::string fileName;
    } cases[] = {{"", "Brassmill.sma"},
                 {"my plugin", "my plugin.sma"},
                 {"typed.SMA", "typed.SMA"},
                 {"..x", "..x.sma"}};
    for (const auto& c : cases) {
        const auto result = run({"--paste", c.name}, {}, "// Привет\r\npublic plugin_init() {}");
        EXPECT_EQ(result.status, kPluginReady) << result.err;
        EXPECT_EQ(readFile(programFolder_ / c.fileName),
                  "// \xCF\xF0\xE8\xE2\xE5\xF2\r\npublic plugin_init() {}")
            << c.fileName;
        EXPECT_EQ(result.out, logBytes(compiledLog(c.fileName))) << c.fileName;
        EXPECT_TRUE(fs::exists(programFolder_ / "compiled" /
                               (fs::path(c.fileName).stem().string() + ".amxx")));
    }
}

TEST_F(DriverTest, KeepsPastedSourceThatWindows1251CannotHoldAsUtf8) {
    ASSERT_EQ(run({"--paste", "cjk"}, {}, "// 日本\r\n").status, kPluginReady);
    EXPECT_EQ(readFile(programFolder_ / "cjk.sma"), "// 日本\r\n");
}

TEST_F(DriverTest, RefusesAPluginNameThatLeavesTheProgramFolder) {
    for (const std::string name : {"../evil", "sub/x", "a\\b", "c:d", ".", ".."}) {
        const auto result = run({"--paste", name}, {}, "code");
        EXPECT_EQ(result.status, kUserError) << name;
        EXPECT_EQ(result.out, "") << name;
        EXPECT_EQ(result.err.rfind("Cannot create file \"" + folder(), 0), 0u) << result.err;
    }
    EXPECT_FALSE(fs::exists(root_ / "evil.sma"));
    EXPECT_FALSE(fs::exists(programFolder_ / "compiled"));
}

TEST_F(DriverTest, AnswersAWrongCommandLineWithUsage) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {"a", "b"},
                                               {"--paste", "x", "a"},
                                               {"--bogus", "a"},
                                               {"--short-banner", "--save-log", "a"}}) {
        const auto result = run(arguments);
        EXPECT_EQ(result.status, kUsage);
        EXPECT_NE(result.err.find("usage: brassmill-compile"), std::string::npos);
        EXPECT_EQ(result.out, "");
    }
}

// --help and --version answer on standard output with status 0 wherever they stand among the
// options, and nothing is compiled; after "--" the name is an editor text like any other.
TEST_F(DriverTest, AnswersHelpAndVersionOnStandardOutput) {
    const std::string version = std::string("brassmill-compile ") + BRASSMILL_VERSION + "\n";
    struct Case {
        std::vector<std::string> arguments;
        bool help;
    };
    for (const auto& [arguments, help] : std::vector<Case>{{{"--help"}, true},
                                                           {{"--version"}, false},
                                                           {{"test.sma", "--help"}, true},
                                                           {{"a", "b", "--version"}, false},
                                                           {{"--save-log", "--help"}, true}}) {
        const auto result = run(arguments);
        EXPECT_EQ(result.status, 0) << arguments.back();
        if (help) {
            EXPECT_EQ(result.out.rfind("usage: brassmill-compile", 0), 0u) << result.out;
            EXPECT_NE(result.out.find("--version"), std::string::npos) << result.out;
        } else {
            EXPECT_EQ(result.out, version);
        }
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(recorded());
    EXPECT_FALSE(fs::exists(sourceFolder_ / "logs.txt"));

    // After "--" it is the name of a source, which there is not: the copy step says so.
    const auto named = run({"--", "--help"});
    EXPECT_EQ(named.status, kUserError);
    EXPECT_EQ(named.err.rfind("Cannot open file \"", 0), 0u) << named.err;
    EXPECT_NE(named.err.find("--help\". "), std::string::npos) << named.err;
    EXPECT_EQ(named.out.find("usage:"), std::string::npos);
}

#ifndef _WIN32
// Waits until the condition holds, for a minute at most; whether it held.
bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A stop request (SIGTERM, SIGINT) ends the compiler, and the driver still prints what it said
// and ends with 128 plus the signal's number. (Windows: Ctrl+C reaches a console's programs
// only, which a test under Wine cannot give one program alone.)
TEST_F(DriverTest, AStopRequestEndsTheCompilerAndTheLogIsStillPrinted) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const std::string mark = utf8(root_ / "compiler started");
        fs::remove(mark);
        const pid_t driver = startDriverOn(
            source("test.sma"),
            {{"STAND_IN_LINES", "2"}, {"STAND_IN_MARK", mark}, {"STAND_IN_SLEEP_MS", "600000"}});
        ASSERT_GT(driver, 0);
        brassmill::test::awaitFile(mark);
        ::kill(driver, signal);
        const int status = brassmill::test::waitForExit(driver);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(
            withStandInCompileTimesAsZero(readFile(root_ / "stdout")),
            logBytes(header("test.sma") + kStandInBannerLog +
                     Lines{"// message 1", "// message 2", "// Compile cancelled."} + kTimeLines));
        EXPECT_FALSE(recorded());
    }
}

// The compiler behind a wrapper script that does not exec it (the script alone is the driver's
// child): neither a stop request to the driver nor the driver's end by SIGKILL leaves a compiler
// running, to write its plugin after the log said the compile was cancelled.
TEST_F(DriverTest, NoCompilerStartedThroughAWrapperOutlivesTheDriver) {
    const fs::path compiler = brassmill::test::putCompilerBehindAWrapper(programFolder_);
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        const std::string mark = utf8(root_ / "compiler started");
        fs::remove(mark);
        const pid_t driver = startDriverOn(
            source("test.sma"), {{"STAND_IN_MARK", mark}, {"STAND_IN_SLEEP_MS", "600000"}});
        ASSERT_GT(driver, 0);
        brassmill::test::awaitFile(mark);
        const std::vector<long> compilers = brassmill::test::processesOf(compiler);
        EXPECT_EQ(compilers.size(), 1u);
        ::kill(driver, signal);
        const int status = brassmill::test::waitForExit(driver);
        if (signal == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
            EXPECT_EQ(withStandInCompileTimesAsZero(readFile(root_ / "stdout")),
                      logBytes(header("test.sma") + kStandInBannerLog +
                               Lines{"// Compile cancelled."} + kTimeLines));
        }
        EXPECT_EQ(brassmill::test::stillRunning(compilers), std::vector<long>{});
        EXPECT_FALSE(recorded());
    }
}

// A cancelled compiler's half-written files are removed, and only those: not a plugin of an
// earlier compile that it had not yet replaced, nor a file it did not write. So they are when the
// driver is killed outright (by the compiler's watcher, which outlives it); a plugin file the
// compiler had not touched then still matches its record, so it stays too.
TEST_F(DriverTest, ACancelledCompileRemovesOnlyWhatItsCompilerWrote) {
    const fs::path compiled = programFolder_ / "compiled";
    const fs::path plugin = compiled / "test.amxx";
    const fs::path intermediate = compiled / "test.amx";
    const std::string mark = utf8(root_ / "compiler started");
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        bool amxThereBefore;
    } cases[] = {
        {"cancelled while writing its .amx",
         {{"STAND_IN_AMX_BYTES", "70000"}, {"STAND_IN_AMX_SLEEP_MS", "600000"}},
         false},
        {"cancelled before writing",
         {{"STAND_IN_MARK", mark}, {"STAND_IN_SLEEP_MS", "600000"}},
         true},
    };
    for (const auto& [shown, signal] :
         {std::pair{cases[0], SIGTERM}, std::pair{cases[0], SIGKILL}, std::pair{cases[1], SIGTERM},
          std::pair{cases[1], SIGKILL}}) {
        const auto& c = shown;  // clang 14 cannot capture a structured binding in a lambda
        SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
        fs::remove_all(compiled);
        fs::remove(mark);
        fs::create_directory(compiled);
        writeBytes(plugin, "an earlier plugin");
        if (c.amxThereBefore) {
            writeBytes(intermediate, "not the compiler's");
        }
        const pid_t driver = startDriverOn(source("test.sma"), c.env);
        ASSERT_GT(driver, 0);
        while (c.amxThereBefore ? !fs::exists(mark) : readFile(intermediate).size() != 70000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(driver, signal);
        const int status = brassmill::test::waitForExit(driver);
        if (signal == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
            EXPECT_NE(readFile(root_ / "stdout").find("// Compile cancelled.\r\n"),
                      std::string::npos);
        }
        // The watcher may still be at work once the driver is gone.
        EXPECT_TRUE(waitUntil([&] { return fs::exists(intermediate) == c.amxThereBefore; }));
        EXPECT_EQ(readFile(plugin), "an earlier plugin");
        if (c.amxThereBefore) {
            EXPECT_EQ(readFile(intermediate), "not the compiler's");
        }
        EXPECT_FALSE(recorded());
    }
}

// Another process holds the record file's lock when the compiler has ended: after about a second
// the driver says on standard error why it waits, and a stop request then ends the wait at once.
// The log says the compile was cancelled, nothing is recorded, and the exit status is the stop's.
TEST_F(DriverTest, AStopRequestEndsAWaitForTheRecordFilesLock) {
    const std::string waiting =
        "Waiting for \"" + folder() + "compile.dat\": another program holds its lock.\n";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Held on a descriptor of this process, which to the driver is another process.
        std::optional<brassmill::FileLock> held(std::in_place, folder() + "compile.dat");
        ASSERT_TRUE(held->held());
        const fs::path out = root_ / "stdout";
        const fs::path err = root_ / "stderr";
        const brassmill::UniqueFd errFile(
            ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        const pid_t driver = startDriverOn(source("test.sma"), {}, errFile.get());
        ASSERT_GT(driver, 0);
        EXPECT_TRUE(waitUntil([&] { return readFile(err) == waiting; })) << readFile(err);
        ::kill(driver, signal);
        EXPECT_TRUE(waitUntil([driver] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(driver), &info, WEXITED | WNOHANG | WNOWAIT) ==
                       0 &&
                   info.si_pid == driver;
        })) << "the stop did not end the wait";
        // A driver that did not stop gets the lock now, so the test ends all the same.
        held.reset();
        EXPECT_EQ(exitStatusOf(driver), 128 + signal);
        EXPECT_EQ(withStandInCompileTimesAsZero(readFile(out)),
                  logBytes(compiledLog("test.sma") + Lines{"// Compile cancelled."}));
        EXPECT_EQ(readFile(err), waiting);
        EXPECT_FALSE(recorded());
    }
}
#endif

// A cancel that comes before the compiler is started (the window's Escape while the source is
// copied) starts none, and the log says the compile was cancelled rather than failed.
TEST_F(DriverTest, ACancelBeforeTheCompilerStartsLogsTheCancel) {
    brassmill::RunControl control;
    control.cancel();
    brassmill::LineListLog log;
    const brassmill::ProgramFolder program(folder());
    const brassmill::CompileResult run = brassmill::runCompilePreparation(
        {program, brassmill::Banner::Long, brassmill::PickedSource(program, source("test.sma")),
         &control},
        log);
    EXPECT_TRUE(run.logReady());
    EXPECT_FALSE(run.recordError.has_value());
    EXPECT_EQ(log.lines, header("test.sma") + Lines{"// Compile cancelled."});
    EXPECT_FALSE(run.pluginCompiled());
    EXPECT_FALSE(recorded());
}

// The window's Escape while another process holds the record file's lock: the wait is told why
// after about a second, and the cancel ends it at once. The log says so after the compile's
// lines; nothing is recorded.
TEST_F(DriverTest, ACancelEndsAWaitForTheRecordFilesLock) {
    // Held on a handle of its own, as another process would hold it.
    const brassmill::FileLock held(folder() + "compile.dat");
    ASSERT_TRUE(held.held());
    brassmill::RunControl control;
    brassmill::LineListLog log;
    std::optional<brassmill::CompileResult> run;
    std::vector<std::string> told;
    std::atomic<bool> waiting{false};
    const brassmill::ProgramFolder program(folder());
    const brassmill::PickedSource picked(program, source("test.sma"));
    std::thread compile([&] {
        run = brassmill::runCompilePreparation({program, brassmill::Banner::Long, picked, &control,
                                                [&](const std::string& why) {
                                                    told.push_back(why);
                                                    waiting = true;
                                                }},
                                               log);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!waiting && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    control.cancel();
    compile.join();
    EXPECT_EQ(told, std::vector<std::string>{"Waiting for \"" + folder() +
                                             "compile.dat\": another program holds its lock."});
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(run->logReady());
    EXPECT_FALSE(run->recordError.has_value());
    EXPECT_TRUE(run->pluginCompiled());
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines.back(), "// Compile cancelled.");
    EXPECT_EQ(log.lines[log.lines.size() - 2], kTimeRule);
    EXPECT_FALSE(recorded());
}

}  // namespace
