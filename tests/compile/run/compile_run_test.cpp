#include <gtest/gtest.h>

#include "compile/platform/system_services.h"
#include "compile/run/compile_run.h"
#include "tests/support/test_files.h"

namespace brassmill {
namespace {

TEST(PluginFileName, IsTheFileNamePartLessAClosingQuote) {
    const struct {
        const char* editorText;
        const char* name;
    } cases[] = {
        {R"("C:\My plugins\test.sma")", "test.sma"},
        {R"(C:\plugins\test.sma)", "test.sma"},
        {"test.sma", "test.sma"},
        {"", ""},
        {R"("/home/me/my plugins/a b.sma")", "a b.sma"},
        {"/home/me/test.sma", "test.sma"},
        {"C:test.sma", "test.sma"},
        {R"(dir/")", ""},
        {R"(a"b.sma)", R"(a"b.sma)"},
        {"\"test.sma", "\"test.sma"},  // only a closing quote goes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pluginFileName(c.editorText), c.name) << c.editorText;
    }
}

TEST(CompiledFileName, ReplacesTheExtensionWithAmxx) {
    EXPECT_EQ(compiledFileName("test.sma"), "test.amxx");
    EXPECT_EQ(compiledFileName("a.b.sma"), "a.b.amxx");
    EXPECT_EQ(compiledFileName("test"), "test.amxx");
    EXPECT_EQ(compiledFileName(""), ".amxx");
}

TEST(PickedSourceFolder, IsTheFolderOfAnExistingPickedFileOutsideTheProgramFolder) {
    test::TempFolder program("program");
    test::TempFolder sources("мои исходники");
    test::writeBytes(sources.file("a b.sma"), "x");
    test::writeBytes(program.file("pasted.sma"), "x");
    const ProgramFolder folder(program.folder());
    EXPECT_EQ(pickedSourceFolder(folder, "\"" + sources.file("a b.sma") + "\""), sources.folder());
    EXPECT_EQ(pickedSourceFolder(folder, sources.file("a b.sma")), sources.folder());
    // Pasted source is the program folder's own file: no folder to add.
    EXPECT_EQ(pickedSourceFolder(folder, "\"" + program.file("pasted.sma") + "\""), "");
    EXPECT_EQ(pickedSourceFolder(folder, sources.file("missing.sma")), "");
    EXPECT_EQ(pickedSourceFolder(folder, ""), "");
}

TEST(CompileSeconds, RoundsHalfToEven) {
    const struct {
        std::uint32_t elapsedMs;
        long long seconds;
    } cases[] = {{0, 0},    {499, 0},  {500, 0},  {501, 1},  {999, 1},   {1500, 2},
                 {2500, 2}, {2501, 3}, {3500, 4}, {4500, 4}, {10000, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(compileSeconds(1000, 1000 + c.elapsedMs), c.seconds) << c.elapsedMs << " ms";
    }
}

TEST(CompileSeconds, SurvivesAWrapOfTheTickCounter) {
    EXPECT_EQ(compileSeconds(0xFFFFFC18u, 500u), 2);  // 1000 ms before the wrap, 500 after
}

}  // namespace
}  // namespace brassmill
