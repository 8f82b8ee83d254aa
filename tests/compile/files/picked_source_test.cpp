#include "compile/files/picked_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST(PickedSource, IsTheFolderOfAnExistingPickedFileOutsideTheProgramFolder) {
    test::TempFolder program("program");
    test::TempFolder sources("мои исходники");
    test::writeBytes(sources.file("a b.sma"), "x");
    test::writeBytes(program.file("pasted.sma"), "x");
    const ProgramFolder folder(program.folder());
    EXPECT_EQ(PickedSource(folder, "\"" + sources.file("a b.sma") + "\"").folder(),
              sources.folder());
    EXPECT_EQ(PickedSource(folder, sources.file("a b.sma")).folder(), sources.folder());
    // Pasted source is the program folder's own file: no folder to add.
    EXPECT_EQ(PickedSource(folder, "\"" + program.file("pasted.sma") + "\"").folder(), "");
    EXPECT_EQ(PickedSource(folder, sources.file("missing.sma")).folder(), "");
    EXPECT_EQ(PickedSource(folder, "").folder(), "");
}

// What each step of a compile asks of the editor text, read once: the path to copy from (less
// the quotes), the copy's name, the picked file and whether it is the program folder's copy.
TEST(PickedSource, TellsThePathTheNameTheFileAndAProgramCopy) {
    test::TempFolder program("program");
    test::TempFolder sources("sources");
    test::writeBytes(sources.file("a b.sma"), "x");
    test::writeBytes(program.file("pasted.sma"), "x");
    const ProgramFolder folder(program.folder());
    const struct {
        std::string editorText;
        std::string path;
        std::string name;
        std::string file;
        bool programCopy;
    } cases[] = {
        {"\"" + sources.file("a b.sma") + "\"", sources.file("a b.sma"), "a b.sma",
         sources.file("a b.sma"), false},
        {"\"" + program.file("pasted.sma") + "\"", program.file("pasted.sma"), "pasted.sma", "",
         true},
        {sources.file("missing.sma"), sources.file("missing.sma"), "missing.sma", "", false},
        {"", "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editorText);
        const PickedSource picked(folder, c.editorText);
        EXPECT_EQ(picked.path(), c.path);
        EXPECT_EQ(picked.pluginFileName(), c.name);
        EXPECT_EQ(picked.file(), c.file);
        EXPECT_EQ(picked.isProgramCopy(), c.programCopy);
    }
}

// A relative path is the picked file's as the current directory gives it, taken when the source
// is picked: a later change of directory does not move it.
TEST(PickedSource, TakesARelativePathFromTheCurrentDirectoryOnce) {
    test::TempFolder program("program");
    test::TempFolder sources("sources");
    test::writeBytes(sources.file("rel.sma"), "x");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(sources.path());
    const PickedSource picked(ProgramFolder(program.folder()), "rel.sma");
    std::filesystem::current_path(before);
    EXPECT_EQ(picked.path(), "rel.sma");
    EXPECT_EQ(picked.file(), sources.file("rel.sma"));
    EXPECT_EQ(picked.folder(), sources.folder());
}

}  // namespace
}  // namespace brassmill
