#include "compile/compile_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
