/*
 * Pins down which folders compilerIncludeFolders returns and in what order, for a given program
 * folder and picked folder. The rows are written with '/', and native() converts inputs and
 * expectations alike, so one table serves every platform.
 */
#include "compile/include_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/platform/system_services.h"

namespace brassmill {
namespace {

// A full path written from the root with '/' in the platform's own form: on Windows on drive C.
std::string native(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = kPathDelimiter;
        }
    }
    // An empty path stays empty, as rows without a picked folder need: a bare "C:" would be a
    // folder of its own. On Windows "/src/" becomes "C:\src\".
    return kPathDelimiter == '\\' && !path.empty() ? "C:" + path : path;
}

TEST(CompilerIncludeFolders, PickedFolderThenIncludeInTheProgramFolderThenInItsParent) {
    // The last row has the root as program folder: the root is its own parent, so the same include
    // folder comes twice.
    const struct {
        std::string programFolder;
        std::string picked;
        std::vector<std::string> folders;
    } cases[] = {
        {"/a/prog/", "/src/", {"/src/", "/a/prog/include/", "/a/include/"}},
        {"/tools/amxx/", "/home/me/", {"/home/me/", "/tools/amxx/include/", "/tools/include/"}},
        {"/tools/amxx/", "", {"/tools/amxx/include/", "/tools/include/"}},
        {"/a/prog/", "", {"/a/prog/include/", "/a/include/"}},
        {"/a/prog/", "/src", {"/src/", "/a/prog/include/", "/a/include/"}},
        {"/prog/", "", {"/prog/include/", "/include/"}},
        {"/", "", {"/include/", "/include/"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        for (const std::string& folder : c.folders) {
            expected.push_back(native(folder));
        }
        EXPECT_EQ(compilerIncludeFolders(ProgramFolder(native(c.programFolder)), native(c.picked)),
                  expected)
            << c.programFolder << " " << c.picked;
    }
}

}  // namespace
}  // namespace brassmill
