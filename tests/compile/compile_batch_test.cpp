#include "compile/compile_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace brassmill;

// A report that fails ends the batch: the exception goes on once the compiles running have
// ended, and the sources further on are not compiled unseen.
TEST(CompileBatch, AReportThatThrowsEndsTheBatch) {
    test::TempFolder program("program");
    test::TempFolder sources("sources");
    test::layOutProgramFolder(program.path(), STAND_IN_COMPILER, COMPILER_LIBRARY);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back(sources.file("plugin" + std::to_string(10 + i) + ".sma"));
        test::writeBytes(fs::u8path(names.back()), "// plugin\r\n");
    }
    int reports = 0;
    const auto failingReport = [&](const BatchItem&) {
        ++reports;
        throw std::runtime_error("the reader went away");
    };
    EXPECT_THROW(compileBatch(ProgramFolder(program.folder()), names, 2, failingReport),
                 std::runtime_error);
    EXPECT_EQ(reports, 1);
    // At most the first report's item and the four that two jobs may run ahead of it.
    std::size_t compiled = 0;
    for (const auto& entry : fs::directory_iterator(program.path() / "compiled")) {
        compiled += entry.path().extension() == ".amxx" ? 1 : 0;
    }
    EXPECT_GE(compiled, 1U);
    EXPECT_LE(compiled, 5U);
}

const std::string kPlugin = "#include <amxmodx>\r\n\r\npublic plugin_init() {}\r\n";

// Each item carries its compile's result, and the summary counts the results: compiled, already
// compiled, failed (a compiler error, a source that could not be copied), and the errors to tell.
TEST(CompileBatch, EachItemCarriesItsResultAndTheSummaryCountsThem) {
    test::TempFolder program("program");
    test::TempFolder sources("sources");
    test::layOutProgramFolder(program.path(), STAND_IN_COMPILER, COMPILER_LIBRARY);
    for (const char* name : {"a.sma", "b.sma"}) {
        test::writeBytes(fs::u8path(sources.file(name)), kPlugin);
    }
    test::writeBytes(fs::u8path(sources.file("c.sma")), "#include <amxmodx>\r\n#bogus\r\n");
    const ProgramFolder folder(program.folder());
    // b.sma is compiled beforehand, so the batch finds it already compiled.
    compileBatch(folder, {sources.file("b.sma")}, 1, [](const BatchItem&) {});
    const std::vector<std::string> names = {sources.file("a.sma"), sources.file("b.sma"),
                                            sources.file("c.sma"), sources.file("gone.sma")};
    std::vector<std::string> reported;
    std::vector<CompileOutcome> outcomes;
    std::vector<bool> ready;
    std::vector<std::string> failures;
    const BatchSummary summary = compileBatch(folder, names, 2, [&](const BatchItem& item) {
        reported.push_back(item.source.path());
        outcomes.push_back(item.result.outcome);
        ready.push_back(item.result.pluginReady());
        failures.push_back(item.failure.value_or("").substr(0, 16));
        EXPECT_EQ(item.result.recordError, std::nullopt);
    });
    EXPECT_EQ(reported, names);
    EXPECT_EQ(outcomes, (std::vector<CompileOutcome>{
                            CompileOutcome::Compiled, CompileOutcome::AlreadyCompiled,
                            CompileOutcome::Compiled, CompileOutcome::NotRun}));
    EXPECT_EQ(ready, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(failures, (std::vector<std::string>{"", "", "", "Cannot open file"}));
    EXPECT_EQ(summary.compiled, 1U);
    EXPECT_EQ(summary.alreadyCompiled, 1U);
    EXPECT_EQ(summary.failed, 2U);
    EXPECT_EQ(summary.errors, 1U);
    EXPECT_EQ(batchSummaryLine(summary), "1 compiled, 1 already compiled, 2 failed.");
}

// A record that cannot be stored is an error to tell, while its plugin still counts as compiled;
// without the compiler every plugin fails, with nothing to tell.
TEST(CompileBatch, CountsARecordErrorAndAMissingCompiler) {
    test::TempFolder program("program");
    test::TempFolder sources("sources");
    test::layOutProgramFolder(program.path(), STAND_IN_COMPILER, COMPILER_LIBRARY);
    test::writeBytes(fs::u8path(sources.file("a.sma")), kPlugin);
    fs::create_directory(program.path() / "compile.dat");
    const ProgramFolder folder(program.folder());
    std::vector<std::optional<std::string>> recordErrors;
    BatchSummary summary = compileBatch(
        folder, {sources.file("a.sma")}, 1,
        [&](const BatchItem& item) { recordErrors.push_back(item.result.recordError); });
    ASSERT_EQ(recordErrors.size(), 1U);
    ASSERT_TRUE(recordErrors[0].has_value());
    EXPECT_EQ(recordErrors[0]->rfind("Unable to write to " + program.folder() + "compile.dat. ", 0),
              0U);
    EXPECT_EQ(summary.compiled, 1U);
    EXPECT_EQ(summary.errors, 1U);

    fs::remove(program.path() / "amxxpc.exe");
    std::vector<CompileOutcome> outcomes;
    summary = compileBatch(folder, {sources.file("a.sma")}, 1,
                           [&](const BatchItem& item) { outcomes.push_back(item.result.outcome); });
    EXPECT_EQ(outcomes, std::vector<CompileOutcome>{CompileOutcome::CompilerMissing});
    EXPECT_EQ(summary.failed, 1U);
    EXPECT_EQ(summary.errors, 0U);
}

}  // namespace
