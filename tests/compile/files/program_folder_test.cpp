/*
 * Checks that a program folder, given as a full or a relative path, is brought to one full form,
 * and that the paths of its files are built on that form. The expected values are put together
 * from the platform's delimiter and the current directory, so the same tables serve Windows and
 * POSIX.
 */
#include "compile/files/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "compile/platform/system_services.h"

namespace brassmill {
namespace {

const bool kWindows = kPathDelimiter == '\\';

// The current directory as text, ending with the delimiter.
std::string currentFolder() {
    // Appending "" adds the closing delimiter.
    const std::u8string path = (std::filesystem::current_path() / "").u8string();
    // In C++20 u8string() gives char8_t text, which does not convert to std::string, so it is
    // copied unit by unit.
    return std::string(path.begin(), path.end());
}

// Text with '/' in the platform's own delimiter.
std::string native(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = kPathDelimiter;
        }
    }
    return path;
}

TEST(ProgramFolder, IsAFullPathWithoutStepsEndingWithTheDelimiter) {
    // A full path from the root: on Windows on drive C.
    const std::string root = kWindows ? "C:\\" : "/";
    // The relative cases are resolved against this, so the current directory must stay the same
    // during the test.
    const std::string here = currentFolder();
    const struct {
        std::string given;
        std::string path;
    } cases[] = {
        {root + native("tools/amxx/"), root + native("tools/amxx/")},
        {root + native("tools/amxx"), root + native("tools/amxx/")},  // the closing delimiter
        {root + native("tools/./amxx/"), root + native("tools/amxx/")},
        {root + native("tools/old/../amxx"), root + native("tools/amxx/")},
        {root + native("tools//amxx/"), root + native("tools/amxx/")},
        {root + native("tools/amxx/.."), root + native("tools/")},
        {root, root},
        {"", here},
        {".", here},
        {"prog", here + native("prog/")},
        {native("a/./b/../prog/"), here + native("a/prog/")},
        // '/' is a delimiter on Windows too, and becomes its own; on POSIX '\' names nothing.
        {kWindows ? "C:/tools/amxx" : "/tools/a\\b",
         kWindows ? "C:\\tools\\amxx\\" : "/tools/a\\b/"},
        {kWindows ? "C:\\tools/amxx\\" : "/tools/a\\",
         kWindows ? "C:\\tools\\amxx\\" : "/tools/a\\/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramFolder(c.given).path(), c.path) << '"' << c.given << '"';
    }
    // Equality goes by the resolved path, not by the text given.
    EXPECT_EQ(ProgramFolder("prog"), ProgramFolder(here + "prog"));
}

TEST(ProgramFolder, NamesItsFiles) {
    const std::string root = kWindows ? "C:\\" : "/";
    const ProgramFolder folder(root + native("my tools/amxx/./"));
    const std::string path = root + native("my tools/amxx/");
    EXPECT_EQ(folder.compiler(), path + "amxxpc.exe");
    EXPECT_EQ(folder.recordFile(), path + "compile.dat");
    EXPECT_EQ(folder.compiledFolder(), path + "compiled");
    // Only the last extension is replaced, so a.b.sma gives a.b.amxx; a name without one just gets
    // .amxx added.
    EXPECT_EQ(folder.compiledPlugin("a.b.sma"), path + native("compiled/a.b.amxx"));
    EXPECT_EQ(folder.compiledPlugin("Тест"), path + native("compiled/Тест.amxx"));
    EXPECT_EQ(folder.sourceCopy("a b.sma"), path + "a b.sma");
}

}  // namespace
}  // namespace brassmill
