// One compile command as the window and the driver run it, over the stand-in compiler: what its
// result says, beside what its log ends with and what it records.
#include "compile/compile_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compile/user_error.h"
#include "tests/support/log_lines.h"
#include "tests/support/record_entries.h"
#include "tests/support/test_files.h"

namespace brassmill {
namespace {

namespace fs = std::filesystem;

const std::string kPlugin = "#include <amxmodx>\r\n\r\npublic plugin_init() {}\r\n";

class CompileCommand : public testing::Test {
protected:
    void SetUp() override {
        test::layOutProgramFolder(program_.path(), STAND_IN_COMPILER, COMPILER_LIBRARY);
        test::writeBytes(source(), kPlugin);
    }

    std::string source() const { return sources_.file("a.sma"); }
    fs::path inProgram(const std::string& name) const { return program_.path() / name; }

    CompileResult compile(LineListLog& log) const {
        const ProgramFolder folder(program_.folder());
        return runCompilePreparation({folder, Banner::Long, PickedSource(folder, source())}, log);
    }

    std::int32_t recordedAge() const {
        return GetAgeFromDat(ProgramFolder(program_.folder()), "a.sma");
    }

    test::TempFolder program_{"program"};
    test::TempFolder sources_{"sources"};
};

TEST_F(CompileCommand, ACompileThatWritesThePluginIsReadyAndRecorded) {
    LineListLog log;
    const CompileResult result = compile(log);
    EXPECT_EQ(result.outcome, CompileOutcome::Compiled);
    EXPECT_TRUE(result.logReady());
    EXPECT_TRUE(result.pluginReady());
    EXPECT_EQ(result.recordError, std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(inProgram("compiled/a.amxx")));
    EXPECT_NE(recordedAge(), -1);
    ASSERT_GE(log.lines.size(), 3U);
    EXPECT_TRUE(log.lines[log.lines.size() - 2].starts_with("Время компиляции: "));
}

TEST_F(CompileCommand, TheSameSourceAgainIsAlreadyCompiled) {
    LineListLog first;
    ASSERT_EQ(compile(first).outcome, CompileOutcome::Compiled);
    LineListLog log;
    const CompileResult result = compile(log);
    EXPECT_EQ(result.outcome, CompileOutcome::AlreadyCompiled);
    EXPECT_TRUE(result.logReady());
    EXPECT_TRUE(result.pluginReady());
    EXPECT_FALSE(result.pluginCompiled());
    EXPECT_EQ(result.recordError, std::nullopt);
    ASSERT_GE(log.lines.size(), 2U);
    EXPECT_EQ(std::vector<std::string>(log.lines.end() - 2, log.lines.end()),
              (std::vector<std::string>{"// Already compiled.",
                                        "// ----------------------------------------"}));
}

// Without the compiler the log says so after the banner, and there is no log to show or save.
TEST_F(CompileCommand, AMissingCompilerLeavesNoLogToShow) {
    fs::remove(inProgram("amxxpc.exe"));
    LineListLog log;
    const CompileResult result = compile(log);
    EXPECT_EQ(result.outcome, CompileOutcome::CompilerMissing);
    EXPECT_FALSE(result.logReady());
    EXPECT_FALSE(result.pluginReady());
    ASSERT_EQ(log.lines.size(), 3U);
    EXPECT_EQ(log.lines[2], "// Could not find amxxpc.exe");
    EXPECT_EQ(finishCompile(result, true, [] { FAIL() << "saved without a log"; }), std::nullopt);
    EXPECT_FALSE(fs::exists(inProgram("a.sma")));
}

// A record that cannot be stored is a field of the result, not a failure of the compile: the
// plugin is ready, and the message comes once the log has been saved.
TEST_F(CompileCommand, ARecordThatCannotBeStoredIsTheResultsError) {
    fs::create_directory(inProgram("compile.dat"));
    LineListLog log;
    const CompileResult result = compile(log);
    EXPECT_EQ(result.outcome, CompileOutcome::Compiled);
    EXPECT_TRUE(result.logReady());
    EXPECT_TRUE(result.pluginReady());
    ASSERT_TRUE(result.recordError.has_value());
    const std::string prefix = "Unable to write to " + program_.folder() + "compile.dat. ";
    EXPECT_EQ(result.recordError->substr(0, prefix.size()), prefix);
    EXPECT_GT(result.recordError->size(), prefix.size());
    bool saved = false;
    EXPECT_EQ(finishCompile(result, true, [&] { saved = true; }), result.recordError);
    EXPECT_TRUE(saved);
}

// A compile whose compiler reports an error ran, but gives no plugin and records nothing.
TEST_F(CompileCommand, ACompilerErrorRanButGivesNoPlugin) {
    test::writeBytes(source(), "#include <amxmodx>\r\n#bogus\r\n");
    LineListLog log;
    const CompileResult result = compile(log);
    EXPECT_EQ(result.outcome, CompileOutcome::Compiled);
    EXPECT_TRUE(result.logReady());
    EXPECT_FALSE(result.pluginReady());
    EXPECT_EQ(result.recordError, std::nullopt);
    EXPECT_EQ(recordedAge(), -1);
}

// A source that cannot be copied ends the command before the compiler, as an error to show.
TEST_F(CompileCommand, ASourceThatCannotBeCopiedIsThrown) {
    fs::remove(source());
    LineListLog log;
    try {
        compile(log);
        ADD_FAILURE() << "no error";
    } catch (const UserError& error) {
        const std::string prefix = "Cannot open file \"" + source() + "\". ";
        EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix);
    }
    EXPECT_FALSE(fs::exists(inProgram("compiled/a.amxx")));
}

}  // namespace
}  // namespace brassmill
