#include "compile/files/include_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compile/platform/system_services.h"
#include "tests/support/test_files.h"

namespace brassmill {
namespace {

namespace fs = std::filesystem;

// Under a root: the program folder "tools/prog" with the compiler in it (or a link to one in
// "elsewhere/bin"), and the include folders that stand in each layout.
TEST(CompilerIncludeFolders, PickedFolderThenTheOneDefaultFolder) {
    const struct {
        const char* what;
        std::vector<std::string> folders;  // made besides tools/prog
        bool includeFile;                  // a file named "include" in tools/prog
        bool linkedCompiler;
        std::string picked;  // relative to the root; none when empty
        std::vector<std::string> expected;
    } cases[] = {
        {"beside the compiler",
         {"tools/prog/include"},
         false,
         false,
         "src",
         {"src/", "tools/prog/include/"}},
        {"beside the compiler, never its parent's as well",
         {"tools/prog/include", "tools/include"},
         false,
         false,
         "",
         {"tools/prog/include/"}},
        {"none beside: the parent's",
         {"tools/include"},
         false,
         false,
         "src",
         {"src/", "tools/include/"}},
        {"none at all: still the parent's", {}, false, false, "", {"tools/include/"}},
        {"a file named include beside is no folder",
         {"tools/include"},
         true,
         false,
         "",
         {"tools/include/"}},
        {"a linked compiler: beside the file the link leads to",
         {"tools/prog/include", "elsewhere/bin/include"},
         false,
         true,
         "",
         {"elsewhere/bin/include/"}},
        {"a linked compiler: its parent's, not the program folder's",
         {"tools/prog/include", "elsewhere/include"},
         false,
         true,
         "",
         {"elsewhere/include/"}},
    };
    for (const auto& c : cases) {
        if (c.linkedCompiler && kPathDelimiter != '/') {
            continue;  // the Windows compiler finds itself by the path it was started by
        }
        SCOPED_TRACE(c.what);
        const test::TempFolder temp("brassmill-include-folders");
        // The compiler finds its own file with every link on the way followed.
        const fs::path root = fs::canonical(temp.path());
        fs::create_directories(root / "tools" / "prog");
        for (const std::string& folder : c.folders) {
            fs::create_directories(root / folder);
        }
        if (c.includeFile) {
            test::writeBytes(root / "tools" / "prog" / "include", "");
        }
        if (c.linkedCompiler) {
            fs::create_directories(root / "elsewhere" / "bin");
            test::writeBytes(root / "elsewhere" / "bin" / "amxxpc", "");
            fs::create_symlink(root / "elsewhere" / "bin" / "amxxpc",
                               root / "tools" / "prog" / "amxxpc.exe");
        } else {
            test::writeBytes(root / "tools" / "prog" / "amxxpc.exe", "");
        }
        std::vector<std::string> expected;
        for (const std::string& folder : c.expected) {
            expected.push_back(test::utf8((root / fs::u8path(folder)).make_preferred()));
        }
        const ProgramFolder programFolder(test::utf8(root / "tools" / "prog"));
        const std::string picked = c.picked.empty() ? "" : test::utf8(root / fs::u8path(c.picked));
        EXPECT_EQ(compilerIncludeFolders(programFolder, picked), expected);
        const IncludeSearch search = compilerIncludeSearch(programFolder, picked);
        EXPECT_EQ(search.currentFolder, programFolder.path());
        EXPECT_EQ(search.folders, expected);
    }
}

}  // namespace
}  // namespace brassmill
