// Which include file the compiler reads when two could be meant: the driver must judge a plugin
// compiled by the very file the compiler reads, never by one the compiler passes over.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "driver_test_fixture.h"

namespace brassmill::test {
namespace {

namespace fs = std::filesystem;

struct Layout {
    const char* what;
    std::string source;  // the text of a.sma in the source folder
    std::vector<std::pair<std::string, std::string>> files;  // made beside the two below
    std::string read;                                        // the file the compiler reads
    std::string shadowed;         // a file it would read, were the other not there
    bool linkedCompiler = false;  // amxxpc.exe a link to the compiler in "tools/bin"
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.what;
}

// Paths start with "prog/" (the program folder), "src/" (the source folder, given with -i) or
// neither (the folder that holds both, the program folder's parent).
class DriverIncludeTest : public DriverTest, public testing::WithParamInterface<Layout> {
protected:
    fs::path place(const std::string& path) const {
        if (path.starts_with("prog/")) {
            return programFolder_ / fs::u8path(path.substr(5));
        }
        if (path.starts_with("src/")) {
            return sourceFolder_ / fs::u8path(path.substr(4));
        }
        return root_ / fs::u8path(path);
    }
    void write(const std::string& path, const std::string& bytes) const {
        fs::create_directories(place(path).parent_path());
        writeBytes(place(path), bytes);
    }
};

TEST_P(DriverIncludeTest, AnEditCompilesAgainOnlyInTheFileTheCompilerReads) {
    const Layout& layout = GetParam();
    if (layout.linkedCompiler) {
#ifdef _WIN32
        GTEST_SKIP() << "the Windows compiler finds itself by the path it was started by";
#else
        fs::create_directories(root_ / "tools" / "bin");
        fs::rename(programFolder_ / "amxxpc.exe", root_ / "tools" / "bin" / "amxxpc");
        fs::create_symlink(root_ / "tools" / "bin" / "amxxpc", programFolder_ / "amxxpc.exe");
#endif
    }
    writeSource("a.sma", layout.source);
    for (const auto& [path, bytes] : layout.files) {
        write(path, bytes);
    }
    write(layout.read, "// read\r\n");
    write(layout.shadowed, "// shadowed\r\n");
    ASSERT_EQ(run({"a.sma"}).out, logBytes(compiledLog("a.sma")));

    write(layout.shadowed, "#error broken\r\n");
    const DriverRun shadowedEdit = run({"a.sma"});
    EXPECT_EQ(shadowedEdit.status, kPluginReady);
    EXPECT_EQ(shadowedEdit.out, logBytes(alreadyCompiledLog("a.sma")));

    write(layout.read, "#error broken\r\n");
    const DriverRun readEdit = run({"a.sma"});
    EXPECT_EQ(readEdit.status, kNoPlugin);
    EXPECT_NE(readEdit.out.find("fatal error 111: user error: broken"), std::string::npos)
        << readEdit.out;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DriverIncludeTest,
    testing::Values(
        Layout{"the current directory before the including file's folder",
               "#include \"lib/my\"\r\n",
               {{"src/lib/my.inc", "#include \"cfg\"\r\n"}},
               "prog/cfg.inc",
               "src/lib/cfg.inc"},
        Layout{"the including file's folder before the -i folder",
               "#include \"lib/my\"\r\n",
               {{"src/lib/my.inc", "#include \"cfg\"\r\n"}},
               "src/lib/cfg.inc",
               "src/cfg.inc"},
        Layout{"the -i folder before the default folder",
               "#include <cfg>\r\n",
               {},
               "src/cfg.inc",
               "prog/include/cfg.inc"},
        Layout{"the default folder beside the compiler, never its parent's",
               "#include <cfg>\r\n",
               {},
               "prog/include/cfg.inc",
               "include/cfg.inc"},
        Layout{"the name as written before .inc",
               "#include \"cfg\"\r\n",
               {},
               "src/cfg",
               "src/cfg.inc"},
        Layout{".inc before .p", "#include \"cfg\"\r\n", {}, "src/cfg.inc", "src/cfg.p"},
        Layout{".p before .pawn", "#include \"cfg\"\r\n", {}, "src/cfg.p", "src/cfg.pawn"},
        Layout{"a linked compiler: the include folder beside the file the link leads to",
               "#include <cfg>\r\n",
               {},
               "tools/bin/include/cfg.inc",
               "prog/include/cfg.inc",
               true}),
    [](const testing::TestParamInfo<Layout>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace brassmill::test
