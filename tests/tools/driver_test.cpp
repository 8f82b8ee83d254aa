// End-to-end: the driver runs compile commands in a program folder whose path holds a blank and
// Cyrillic letters, with the stand-in as the compiler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "compile/compile_record.h"
#include "test_files.h"

#ifdef _WIN32
#include "compile/unique_handle_win32.h"
#include "compile/wide_text_win32.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;
using brassmill::test::utf8;
using brassmill::test::writeBytes;

const std::string kLongTitle(
    "********************************************AMXXPC compile.exe"
    "***************************************************");
const std::string kLongAuthors(
    "********************************************by the AMX Mod X Dev Team"
    "********************************************");
const std::string kHeaderRule(46, '_');
const std::string kTimeRule(43, '_');
// "Название плагина: " and "Время компиляции: " as logs.txt holds them, in Windows-1251.
const std::string kPluginNameLabel =
    "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5 \xEF\xEB\xE0\xE3\xE8\xED\xE0: ";
const std::string kCompileTimeLabel =
    "\xC2\xF0\xE5\xEC\xFF \xEA\xEE\xEC\xEF\xE8\xEB\xFF\xF6\xE8\xE8: ";

std::string readFile(const fs::path& path) {
    return brassmill::test::readBytes(path).value_or("");
}

// --- what differs between the platforms ---------------------------------------------------------

// Runs a program to its end in `folder`, with the environment changed by `env` and the standard
// streams to and from files; gives its exit code, or -1 when it did not run or end normally.
int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& env, const fs::path& folder,
               const fs::path& in, const fs::path& out, const fs::path& err);

#ifdef _WIN32
// Starting a program under Wine can take over half a second, which the compile time shows.
constexpr int kMostSecondsOfAStandInCompile = 2;
const std::string kDelimiter = "\\";
// What the system says when a folder stands where the log would go.
const std::string kFolderInTheWayReason = brassmill::systemErrorText(ERROR_ACCESS_DENIED);

// One argument as the usual command-line rules read it back: backslashes only count before a
// double quote, where they are doubled, and a quote of the text is escaped by one.
std::wstring quotedArgument(const std::wstring& text) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L'"';
}

// Ours, with the names in `env` set; names compare without regard to case.
std::wstring environmentBlock(const std::map<std::string, std::string>& env) {
    std::wstring block;
    wchar_t* ours = GetEnvironmentStringsW();
    for (const wchar_t* entry = ours; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        const auto equals = text.find(L'=', 1);  // "=C:=C:\\..." names start with '='
        const std::wstring name(text.substr(0, equals));
        bool replaced = false;
        for (const auto& [changed, value] : env) {
            replaced = replaced || _wcsicmp(name.c_str(), brassmill::widen(changed)->c_str()) == 0;
        }
        if (!replaced) {
            block.append(text).push_back(L'\0');
        }
    }
    FreeEnvironmentStringsW(ours);
    for (const auto& [name, value] : env) {
        block.append(*brassmill::widen(name + "=" + value)).push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& env, const fs::path& folder,
               const fs::path& in, const fs::path& out, const fs::path& err) {
    const std::wstring programPath = *brassmill::widen(program);
    std::wstring commandLine = quotedArgument(programPath);
    for (const std::string& argument : arguments) {
        commandLine += L' ' + quotedArgument(*brassmill::widen(argument));
    }
    std::wstring block = environmentBlock(env);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto open = [&](const fs::path& path, DWORD access, DWORD disposition) {
        // Shared every way: a program started meanwhile by another thread inherits this handle
        // too and may hold it past this run.
        return brassmill::UniqueHandle(CreateFileW(
            path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            &inheritable, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    const brassmill::UniqueHandle input = open(in, GENERIC_READ, OPEN_EXISTING);
    const brassmill::UniqueHandle output = open(out, GENERIC_WRITE, CREATE_ALWAYS);
    const brassmill::UniqueHandle error = open(err, GENERIC_WRITE, CREATE_ALWAYS);
    if (!input || !output || !error) {
        return -1;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = error.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, block.data(), folder.c_str(), &startup,
                        &process)) {
        return -1;
    }
    const brassmill::UniqueHandle processHandle(process.hProcess);
    const brassmill::UniqueHandle threadHandle(process.hThread);
    DWORD exitCode = 0;
    if (WaitForSingleObject(processHandle.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(processHandle.get(), &exitCode)) {
        return -1;
    }
    return static_cast<int>(exitCode);
}
#else
constexpr int kMostSecondsOfAStandInCompile = 0;
const std::string kDelimiter = "/";
const std::string kFolderInTheWayReason = "Is a directory";

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& env, const fs::path& folder,
               const fs::path& in, const fs::path& out, const fs::path& err) {
    std::string command = "cd " + shellQuoted(folder.string()) + " && env";
    for (const auto& [name, value] : env) {
        command += " " + shellQuoted(name + "=" + value);
    }
    command += " " + shellQuoted(program);
    for (const auto& argument : arguments) {
        command += " " + shellQuoted(argument);
    }
    command += " <" + shellQuoted(in.string()) + " >" + shellQuoted(out.string()) + " 2>" +
               shellQuoted(err.string());
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
#endif

std::string logBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// The log with the compile time of a stand-in compile shown as 0: on a slow system it may take
// up to kMostSecondsOfAStandInCompile, but never more, nor less than 0.
std::string withStandInCompileTimeAsZero(std::string log) {
    const std::string label = kCompileTimeLabel;
    const auto at = log.find(label);
    if (at == std::string::npos) {
        return log;
    }
    const auto digits = at + label.size();
    const auto end = log.find(" sec\r\n", digits);
    const std::string seconds = log.substr(digits, end - digits);
    for (int allowed = 1; allowed <= kMostSecondsOfAStandInCompile; ++allowed) {
        if (seconds == std::to_string(allowed)) {
            log.replace(digits, seconds.size(), "0");
        }
    }
    return log;
}

struct DriverRun {
    int status = -1;
    std::string out;  // the log, as logs.txt would hold it
    std::string err;
};

class DriverTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.path();
        programFolder_ = root_ / fs::u8path("программа с пробелом");
        sourceFolder_ = root_ / "my sources";
        fs::create_directories(programFolder_);
        fs::create_directories(sourceFolder_);
        fs::copy_file(STAND_IN_COMPILER, programFolder_ / "amxxpc.exe");
        writeBytes(sourceFolder_ / "test.sma", "#include <amxmodx>\r\n");
    }

    // Runs the driver in the source folder; `env` sets the stand-in's behaviour.
    // `streams` names the files of its standard streams, so that runs may go on at once.
    DriverRun run(const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& env = {}, const std::string& input = "",
                  const std::string& streams = "std") {
        writeBytes(root_ / (streams + "in"), input);
        std::vector<std::string> all = {"--program-folder", utf8(programFolder_)};
        all.insert(all.end(), arguments.begin(), arguments.end());
        DriverRun result;
        result.status =
            runProgram(COMPILE_DRIVER, all, env, sourceFolder_, root_ / (streams + "in"),
                       root_ / (streams + "out"), root_ / (streams + "err"));
        result.out = withStandInCompileTimeAsZero(readFile(root_ / (streams + "out")));
        result.err = readFile(root_ / (streams + "err"));
        return result;
    }

    std::string folder() const { return utf8(programFolder_) + kDelimiter; }
    std::string source(const std::string& name) const {
        return utf8(sourceFolder_ / fs::u8path(name));
    }

    // The log of a compile of test.sma in which the stand-in said its usual three things.
    std::vector<std::string> compiledLog(const std::string& name, std::size_t sourceBytes) {
        return {kLongTitle,
                kLongAuthors,
                kHeaderRule,
                kPluginNameLabel + name,
                kHeaderRule,
                "// Read " + std::to_string(sourceBytes) + " bytes from " + folder() + name,
                "// Wrote " + folder() + "compiled" + kDelimiter + fs::path(name).stem().string() +
                    ".amxx",
                "// Done.",
                kTimeRule,
                kCompileTimeLabel + "0 sec",
                kTimeRule};
    }

    brassmill::test::TempFolder temp_{"brassmill-driver"};
    fs::path root_, programFolder_, sourceFolder_;
};

TEST_F(DriverTest, CompilesAChosenFileIntoTheProgramFolder) {
    const auto result = run({"\"" + source("test.sma") + "\""});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, logBytes(compiledLog("test.sma", 20)));
    EXPECT_TRUE(fs::is_directory(programFolder_ / "compiled"));
    EXPECT_EQ(readFile(programFolder_ / "test.sma"), "#include <amxmodx>\r\n");
    EXPECT_EQ(readFile(programFolder_ / "compiled" / "test.amxx"),
              "stand-in plugin\n#include <amxmodx>\r\n");
}

TEST_F(DriverTest, HandsTheCompilerExactlyTwoArgumentsWhateverThePaths) {
    writeBytes(sourceFolder_ / "a b -o x.sma", "x");
    const auto result = run({"\"" + source("a b -o x.sma") + "\""}, {{"STAND_IN_ARGS", "1"}});
    const std::string arguments =
        logBytes({"// argument 1: [" + folder() + "a b -o x.sma]",
                  "// argument 2: [-o" + folder() + "compiled" + kDelimiter + "a b -o x.amxx]"}) +
        "// Read 1 bytes from ";
    EXPECT_NE(result.out.find(arguments), std::string::npos) << result.out;
}

TEST_F(DriverTest, SkipsAnUnchangedPluginAndCompilesAnEditedOneAgain) {
    const std::string editorText = source("test.sma");
    ASSERT_EQ(run({editorText}).status, 0);

    const auto second = run({editorText});
    EXPECT_EQ(
        second.out,
        logBytes({kLongTitle, kLongAuthors, kHeaderRule, kPluginNameLabel + "test.sma", kHeaderRule,
                  "// Already compiled.", "// ----------------------------------------"}));

    // An edit: new text, and a last-write time an hour later (stamps count in 2 seconds).
    writeBytes(sourceFolder_ / "test.sma", "#include <amxmisc>\r\n// edited\r\n");
    fs::last_write_time(sourceFolder_ / "test.sma",
                        fs::last_write_time(sourceFolder_ / "test.sma") + std::chrono::hours(1));
    const auto third = run({editorText});
    EXPECT_EQ(third.out, logBytes(compiledLog("test.sma", 31)));
    EXPECT_EQ(readFile(programFolder_ / "test.sma"), "#include <amxmisc>\r\n// edited\r\n");
    EXPECT_EQ(fs::last_write_time(programFolder_ / "test.sma"),
              fs::last_write_time(sourceFolder_ / "test.sma"));
}

TEST_F(DriverTest, RecordsNothingWhenTheCompilerWroteNoPlugin) {
    // A failed compile leaves an older plugin in place; it must not count as compiled.
    ASSERT_EQ(run({"test.sma"}).status, 0);
    fs::remove(programFolder_ / "compile.dat");
    const auto failed = run({"test.sma"}, {{"STAND_IN_NO_OUTPUT", "1"}, {"STAND_IN_EXIT", "1"}});
    EXPECT_NE(failed.out.find("// Done."), std::string::npos);
    EXPECT_FALSE(fs::exists(programFolder_ / "compile.dat"));
    EXPECT_EQ(run({"test.sma"}).out, logBytes(compiledLog("test.sma", 20)));
}

TEST_F(DriverTest, CompilesWhatStandsInTheProgramFolderWhenTheSourceIsMissing) {
    writeBytes(programFolder_ / "kept.sma", "kept");
    const auto result = run({"/nowhere/kept.sma"});
    EXPECT_EQ(result.out, logBytes(compiledLog("kept.sma", 4)));
    EXPECT_EQ(readFile(programFolder_ / "kept.sma"), "kept");
}

TEST_F(DriverTest, LogsTheCompilersLinesFromTheFourthOn) {
    const struct {
        int lines;
        std::vector<std::string> logged;
    } cases[] = {
        {0, {}}, {1, {}}, {3, {}}, {4, {"// message 4"}}, {5, {"// message 4", "// message 5"}}};
    for (const auto& c : cases) {
        const auto result = run({"test.sma"}, {{"STAND_IN_QUIET", "1"},
                                               {"STAND_IN_NO_OUTPUT", "1"},
                                               {"STAND_IN_LINES", std::to_string(c.lines)}});
        std::vector<std::string> expected = {kLongTitle, kLongAuthors, kHeaderRule,
                                             kPluginNameLabel + "test.sma", kHeaderRule};
        expected.insert(expected.end(), c.logged.begin(), c.logged.end());
        expected.insert(expected.end(), {kTimeRule, kCompileTimeLabel + "0 sec", kTimeRule});
        EXPECT_EQ(result.out, logBytes(expected)) << c.lines << " lines";
    }
}

TEST_F(DriverTest, StandInTakesItsSettingsFromAFileBesideIt) {
    // How the window program, which passes no environment of its own, steers the stand-in.
    writeBytes(programFolder_ / "stand_in.cfg", "STAND_IN_QUIET=1\r\nSTAND_IN_LINES=4\r\n");
    const auto result = run({"test.sma"});
    EXPECT_EQ(result.out, logBytes({kLongTitle, kLongAuthors, kHeaderRule,
                                    kPluginNameLabel + "test.sma", kHeaderRule, "// message 4",
                                    kTimeRule, kCompileTimeLabel + "0 sec", kTimeRule}));
}

TEST_F(DriverTest, PassesTheCompilersBytesThroughUnchanged) {
    // Windows-1251 text, a lone CR, and a NUL after which nothing counts.
    const auto result = run({"test.sma"}, {{"STAND_IN_PRINT",
                                            "\\xCE\\xF8\\xE8\\xE1\\xEA\\xE0\\r"
                                            "x\\xFF\\x98\\r\\n\\0never\\r\\n"}});
    EXPECT_NE(result.out.find("\r\n// \xCE\xF8\xE8\xE1\xEA\xE0\r\n// x\xFF\x98\r\n" + kTimeRule),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("never"), std::string::npos);
}

TEST_F(DriverTest, LogsAnInternalErrorWhenTheCompilerCannotStart) {
    fs::permissions(programFolder_ / "amxxpc.exe", fs::perms::owner_read | fs::perms::owner_write);
    writeBytes(programFolder_ / "amxxpc.exe", "not a program");
    const auto result = run({"test.sma"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              logBytes({kLongTitle, kLongAuthors, kHeaderRule, kPluginNameLabel + "test.sma",
                        kHeaderRule, "// Internal error."}));
}

TEST_F(DriverTest, NeverLetsAFileNameAddCompilerArguments) {
    const std::string name = "x\" \"-oevil.sma";
    writeBytes(sourceFolder_ / name, "x");
    const auto result = run({source(name)}, {{"STAND_IN_ARGS", "1"}});
    EXPECT_EQ(result.out, logBytes({kLongTitle, kLongAuthors, kHeaderRule, kPluginNameLabel + name,
                                    kHeaderRule, "// Internal error."}));
    EXPECT_FALSE(fs::exists(programFolder_ / "compiled" / "evil.amxx"));
}

TEST_F(DriverTest, StopsAfterThreeLinesWhenTheCompilerIsMissing) {
    fs::remove(programFolder_ / "amxxpc.exe");
    fs::create_directory(programFolder_ / "amxxpc.exe");  // a folder of that name does not count
    const auto result = run({"--save-log", "test.sma"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, logBytes({kLongTitle, kLongAuthors, "// Could not find amxxpc.exe"}));
    EXPECT_FALSE(fs::exists(programFolder_ / "compiled"));
    EXPECT_FALSE(fs::exists(sourceFolder_ / "logs.txt"));
}

TEST_F(DriverTest, ShortBannerCommandRunsEvenWithAnEmptyEditor) {
    const auto result = run({"--short-banner", ""}, {{"STAND_IN_ARGS", "1"}});
    EXPECT_EQ(result.status, 0);
    const std::string expectedStart =
        logBytes({"**********************AMXXPC compile.exe**********************",
                  "**********************by the AMX Mod X Dev Team**********************",
                  kHeaderRule, kPluginNameLabel, kHeaderRule, "// argument 1: [" + folder() + "]",
                  "// argument 2: [-o" + folder() + "compiled" + kDelimiter + ".amxx]",
                  "// " + folder() + ": cannot read the source file"});
    EXPECT_EQ(result.out.substr(0, expectedStart.size()), expectedStart);
}

TEST_F(DriverTest, SavesTheLogToLogsTxtInTheCurrentDirectory) {
    writeBytes(sourceFolder_ / "logs.txt", std::string(5000, 'o'));  // replaced, not appended to
    const auto result = run({"--save-log", "test.sma"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(withStandInCompileTimeAsZero(readFile(sourceFolder_ / "logs.txt")), result.out);
    EXPECT_EQ(result.out, logBytes(compiledLog("test.sma", 20)));
}

TEST_F(DriverTest, ReportsALogThatCannotBeSaved) {
    fs::create_directory(sourceFolder_ / "logs.txt");
    const auto result = run({"--save-log", "test.sma"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, logBytes(compiledLog("test.sma", 20)));  // the compile still ran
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
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile(programFolder_ / c.fileName),
                  "// \xCF\xF0\xE8\xE2\xE5\xF2\r\npublic plugin_init() {}")
            << c.fileName;
        EXPECT_NE(result.out.find("\r\n" + kPluginNameLabel + c.fileName + "\r\n"),
                  std::string::npos)
            << c.fileName;
        EXPECT_TRUE(fs::exists(programFolder_ / "compiled" /
                               (fs::path(c.fileName).stem().string() + ".amxx")));
    }
}

TEST_F(DriverTest, KeepsPastedSourceThatWindows1251CannotHoldAsUtf8) {
    ASSERT_EQ(run({"--paste", "cjk"}, {}, "// 日本\r\n").status, 0);
    EXPECT_EQ(readFile(programFolder_ / "cjk.sma"), "// 日本\r\n");
}

TEST_F(DriverTest, RefusesAPluginNameThatLeavesTheProgramFolder) {
    for (const std::string name : {"../evil", "sub/x", "a\\b", "c:d", ".", ".."}) {
        const auto result = run({"--paste", name}, {}, "code");
        EXPECT_EQ(result.status, 1) << name;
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
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("usage: brassmill-compile"), std::string::npos);
    }
}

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
        const auto result = run({source(c.name)});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(kPluginNameLabel + c.name + "\r\n"), std::string::npos);
        const std::string now = readFile(programFolder_ / c.name);
        if (c.replaced) {
            EXPECT_EQ(now, "the chosen source");
        } else {
            // compile.dat, compiled as a source, gains its own record and keeps the others.
            EXPECT_EQ(now.substr(0, c.inProgramFolder.size()), c.inProgramFolder);
        }
    }
    EXPECT_EQ(brassmill::GetAgeFromDat(folder(), "keep.sma"), 5);
}

// A record that cannot be stored hides nothing: the log is written and saved, then the error
// is reported with the system's reason.
TEST_F(DriverTest, ReportsARecordThatCannotBeStoredAfterTheLog) {
    fs::create_directory(programFolder_ / "compile.dat");
    const auto result = run({"--save-log", "test.sma"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, logBytes(compiledLog("test.sma", 20)));
    EXPECT_EQ(withStandInCompileTimeAsZero(readFile(sourceFolder_ / "logs.txt")), result.out);
    const std::string start = "Unable to write to " + folder() + "compile.dat. ";
    EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
    EXPECT_GT(result.err.size(), start.size() + 1);
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1);
}

// Bytes of UTF-16LE text.
std::string utf16Le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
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
        {"UTF-16LE", "\xFF\xFE", utf16Le(u"[other.sma]\r\nAge=5\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(programFolder_ / "compile.dat", c.mark + c.otherRecord);
        ASSERT_EQ(run({"test.sma"}).out, logBytes(compiledLog("test.sma", 20)));
        const auto second = run({"test.sma"});
        EXPECT_NE(second.out.find("// Already compiled."), std::string::npos) << second.out;
        const std::string record = readFile(programFolder_ / "compile.dat");
        EXPECT_EQ(record.substr(0, c.mark.size() + c.otherRecord.size()), c.mark + c.otherRecord);
        EXPECT_EQ(brassmill::GetAgeFromDat(folder(), "other.sma"), 5);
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
    constexpr int kDrivers = 4;
    for (int driver = 0; driver < kDrivers; ++driver) {
        for (int round = 0; round < kConcurrentRounds; ++round) {
            writeBytes(sourceFolder_ /
                           ("p" + std::to_string(driver) + "_" + std::to_string(round) + ".sma"),
                       "x");
        }
    }
    std::vector<std::string> failures[kDrivers];
    std::vector<std::thread> drivers;
    for (int driver = 0; driver < kDrivers; ++driver) {
        drivers.emplace_back([&, driver] {
            for (int round = 0; round < kConcurrentRounds; ++round) {
                const std::string name =
                    "p" + std::to_string(driver) + "_" + std::to_string(round) + ".sma";
                const auto result = run({name}, {}, "", "driver" + std::to_string(driver));
                if (result.status != 0 || !result.err.empty()) {
                    failures[driver].push_back(name + ": " + std::to_string(result.status) + " " +
                                               result.err);
                }
            }
        });
    }
    for (auto& driver : drivers) {
        driver.join();
    }
    int lost = 0;
    for (int driver = 0; driver < kDrivers; ++driver) {
        EXPECT_EQ(failures[driver], std::vector<std::string>{});
        for (int round = 0; round < kConcurrentRounds; ++round) {
            const std::string name =
                "p" + std::to_string(driver) + "_" + std::to_string(round) + ".sma";
            lost += brassmill::GetAgeFromDat(folder(), name) == -1 ? 1 : 0;
        }
    }
    EXPECT_EQ(lost, 0);
}

#ifndef _WIN32
// Runs the driver through the shell with the redirections given, in the source folder.
DriverRun runWithRedirections(const fs::path& folder, const std::vector<std::string>& arguments,
                              const std::string& redirections, const fs::path& root) {
    std::string command =
        "cd " + shellQuoted(folder.string()) + " && " + shellQuoted(COMPILE_DRIVER);
    for (const auto& argument : arguments) {
        command += " " + shellQuoted(argument);
    }
    command += " " + redirections + " 2>" + shellQuoted((root / "stderr").string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", readFile(root / "stderr")};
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

// A line break in a file name is shown as an escape: each log line ends with the one CR LF.
TEST_F(DriverTest, KeepsEveryLogLineOneLine) {
    const std::string name = "two\nlines\r.sma";
    writeBytes(sourceFolder_ / name, "x");
    const auto result = run({source(name)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\r\n" + kPluginNameLabel + "two\\nlines\\r.sma\r\n"),
              std::string::npos)
        << result.out;
    for (std::size_t at = 0; (at = result.out.find_first_of("\r\n", at)) != std::string::npos;
         at += 2) {
        ASSERT_EQ(result.out.substr(at, 2), "\r\n") << "at byte " << at;
    }
}

// compile.dat and logs.txt that are symbolic links: their targets get the new bytes, and the
// links stay.
TEST_F(DriverTest, WritesThroughSymbolicLinks) {
    fs::create_directory(root_ / "shared");
    writeBytes(root_ / "shared" / "compile.dat", "[other.sma]\r\nAge=5\r\n");
    fs::create_symlink(root_ / "shared" / "compile.dat", programFolder_ / "compile.dat");
    fs::create_symlink("../shared/logs.txt", sourceFolder_ / "logs.txt");
    const auto result = run({"--save-log", "test.sma"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(programFolder_ / "compile.dat"));
    EXPECT_TRUE(fs::is_symlink(sourceFolder_ / "logs.txt"));
    EXPECT_EQ(withStandInCompileTimeAsZero(readFile(root_ / "shared" / "logs.txt")), result.out);
    EXPECT_NE(readFile(root_ / "shared" / "compile.dat").find("[test.sma]"), std::string::npos);
    EXPECT_EQ(brassmill::GetAgeFromDat(folder(), "other.sma"), 5);
    EXPECT_NE(run({"test.sma"}).out.find("// Already compiled."), std::string::npos);
}
#endif

}  // namespace
