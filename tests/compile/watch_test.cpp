#include "compile/watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compile/platform/change_watch.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using brassmill::test::TempFolder;
using brassmill::test::utf8;
using brassmill::test::writeBytes;

// --- the system's notices --------------------------------------------------------------------

// Adds the paths told to `told` until `wanted` is among them, or a generous while has passed;
// true when it is.
bool toldOf(brassmill::ChangeWatch& watch, const std::string& wanted,
            std::vector<std::string>& told) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::find(told.begin(), told.end(), wanted) == told.end()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        const brassmill::FolderChanges changes =
            watch.waitForChanges(std::chrono::milliseconds(200));
        told.insert(told.end(), changes.paths.begin(), changes.paths.end());
    }
    return true;
}

TEST(ChangeWatch, TellsOfEachWayAFileChanges) {
    const TempFolder temp("brassmill-change watch");
    fs::create_directories(temp.path() / "sub");
    writeBytes(temp.path() / "written.inc", "old");
    writeBytes(temp.path() / "renamed.inc", "");
    writeBytes(temp.path() / "removed.inc", "");
    writeBytes(temp.path() / "replaced.inc", "");
    writeBytes(temp.path() / "new version.tmp", "new");
    brassmill::ChangeWatch watch;
    ASSERT_TRUE(watch.watchFolder(utf8(temp.path())));  // without a closing delimiter
    const std::string folder = temp.folder();

    const struct {
        const char* what;
        std::function<void()> change;
        std::string told;  // an entry's name
    } cases[] = {
        {"made", [&] { writeBytes(temp.path() / "made.inc", "x"); }, "made.inc"},
        {"written", [&] { writeBytes(temp.path() / "written.inc", "new"); }, "written.inc"},
        {"renamed, old name",
         [&] { fs::rename(temp.path() / "renamed.inc", temp.path() / "to.inc"); }, "renamed.inc"},
        {"renamed, new name", [] {}, "to.inc"},
        // As an editor saves: a new file renamed over the old one.
        {"replaced",
         [&] { fs::rename(temp.path() / "new version.tmp", temp.path() / "replaced.inc"); },
         "replaced.inc"},
        {"removed", [&] { fs::remove(temp.path() / "removed.inc"); }, "removed.inc"},
        {"Cyrillic name", [&] { writeBytes(temp.path() / fs::u8path("вклад.inc"), ""); },
         "вклад.inc"},
    };
    std::vector<std::string> told;
    for (const auto& c : cases) {
        c.change();
        EXPECT_TRUE(toldOf(watch, folder + c.told, told)) << c.what;
    }

    // A sub-folder's entries are not the folder's own: only the next change here is told.
    told.clear();
    writeBytes(temp.path() / "sub" / "deep.inc", "");
    writeBytes(temp.path() / "after.inc", "");
    EXPECT_TRUE(toldOf(watch, folder + "after.inc", told));
    for (const std::string& path : told) {
        EXPECT_EQ(path.find("deep.inc"), std::string::npos) << path;
    }
}

TEST(ChangeWatch, WatchesNoFolderThatIsNotThere) {
    const TempFolder temp("brassmill-change watch");
    writeBytes(temp.path() / "file.inc", "");
    brassmill::ChangeWatch watch;
    EXPECT_FALSE(watch.watchFolder(utf8(temp.path() / "missing")));
    EXPECT_FALSE(watch.watchFolder(temp.file("file.inc")));
    EXPECT_TRUE(watch.watchFolder(temp.folder()));
    EXPECT_TRUE(watch.watchFolder(temp.folder()));  // again: it stays watched
    writeBytes(temp.path() / "x.inc", "");
    std::vector<std::string> told;
    EXPECT_TRUE(toldOf(watch, temp.file("x.inc"), told));
}

// --- what a source reads ---------------------------------------------------------------------

// A program folder "prog" with its include folder (so the one of its parent is never read), and
// a source folder "my plugins" with includes beside the sources.
class WatchListTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root() / "prog" / "include");
        fs::create_directories(root() / "include");
        fs::create_directories(root() / "my plugins");
        writeBytes(root() / "prog" / "include" / "amxmodx.inc", "#include <core>\n");
        writeBytes(root() / "prog" / "include" / "core.inc", "");
        writeBytes(root() / "include" / "core.inc", "");
        writeBytes(root() / "my plugins" / "shared.inc", "#include \"nested\"\n");
        writeBytes(root() / "my plugins" / "nested.inc", "");
        writeBytes(at("a.sma"), "#include <amxmodx>\n#include \"shared\"\n");
        writeBytes(at("b.sma"), "#include \"shared.inc\"\n#tryinclude <later>\n");
        writeBytes(at("c.sma"), "// no includes\n");
        writeBytes(at("notes.txt"), "");
    }

    fs::path root() const { return temp_.path(); }
    std::string program() const { return utf8(root() / "prog" / ""); }
    std::string at(const std::string& name) const { return utf8(root() / "my plugins" / name); }
    // A path below the root, written with '/'.
    std::string in(const std::string& relative) const {
        return utf8((root() / fs::u8path(relative)).make_preferred());
    }

    TempFolder temp_{"brassmill-watch list"};
};

TEST_F(WatchListTest, InputsAreTheFilesReadAndEveryPlaceLookedAtForThem) {
    const std::vector<std::string> inputs =
        brassmill::watchedInputs(brassmill::ProgramFolder(program()), at("a.sma"));
    const auto has = [&](const std::string& path) {
        return std::find(inputs.begin(), inputs.end(), path) != inputs.end();
    };
    // What the compile reads: the source, its includes found in each kind of place, and nested.
    for (const std::string& path : {at("a.sma"), at("shared.inc"), at("nested.inc"),
                                    in("prog/include/amxmodx.inc"), in("prog/include/core.inc")}) {
        EXPECT_TRUE(has(path)) << path;
    }
    // Where a file made later would be read instead: in the compiler's current directory (the
    // program folder), under the name as written, and in the -i folder before the default one.
    // And the folder whose coming or going moves the default include folder.
    for (const std::string& path :
         {in("prog/shared.inc"), in("prog/shared.pawn"), at("shared"), at("amxmodx.inc"),
          at("core.inc"), in("prog/nested.inc"), in("prog/include")}) {
        EXPECT_TRUE(has(path)) << path;
    }
    // Places after the file found, and the include folder of the program folder's parent, which
    // the compiler never reads while the program folder has its own.
    for (const std::string& path :
         {in("prog/include/shared.inc"), at("shared.p"), in("include/core.inc"),
          in("include/amxmodx.inc"), at("b.sma"), at("notes.txt")}) {
        EXPECT_FALSE(has(path)) << path;
    }

    // A missing #tryinclude: wherever it may appear.
    const std::vector<std::string> ofB =
        brassmill::watchedInputs(brassmill::ProgramFolder(program()), at("b.sma"));
    for (const std::string& path :
         {at("later"), at("later.inc"), at("later.pawn"), in("prog/include/later.inc")}) {
        EXPECT_NE(std::find(ofB.begin(), ofB.end(), path), ofB.end()) << path;
    }
}

TEST_F(WatchListTest, ChangesCallForExactlyTheSourcesThatReadThem) {
    brassmill::WatchList list(brassmill::ProgramFolder(program()), {utf8(root() / "my plugins")});
    const std::vector<std::string> all = {at("a.sma"), at("b.sma"), at("c.sma")};
    ASSERT_EQ(list.sources(), all);
    list.rescan(list.sources());

    const struct {
        const char* what;
        std::vector<std::string> changed;
        std::vector<std::string> compiled;
    } cases[] = {
        {"an include of two", {at("shared.inc")}, {at("a.sma"), at("b.sma")}},
        {"an include nested in one of them", {at("nested.inc")}, {at("a.sma"), at("b.sma")}},
        {"a source", {at("c.sma")}, {at("c.sma")}},
        {"an include in the program folder's include folder",
         {in("prog/include/amxmodx.inc")},
         {at("a.sma")}},
        {"a missing #tryinclude made", {in("prog/include/later.inc")}, {at("b.sma")}},
        {"an include made where it would be read first",
         {in("prog/shared.inc")},
         {at("a.sma"), at("b.sma")}},
        {"a path spelt with a step back",
         {utf8(root() / "prog" / ".." / "my plugins" / "c.sma")},
         {at("c.sma")}},
        {"a file nobody reads", {at("notes.txt"), in("prog/compile.dat")}, {}},
    };
    for (const auto& c : cases) {
        for (const std::string& path : c.changed) {
            EXPECT_EQ(list.matters(path), !c.compiled.empty()) << c.what << ": " << path;
        }
        EXPECT_EQ(list.sourcesToCompile(c.changed, false), c.compiled) << c.what;
    }
    EXPECT_EQ(list.sourcesToCompile({}, true), all) << "notices lost";

    // A new source in the named folder compiles; one removed is watched no more.
    writeBytes(at("d.sma"), "#include \"shared\"\n");
    fs::remove(at("b.sma"));
    EXPECT_TRUE(list.matters(at("d.sma")));
    EXPECT_EQ(list.sourcesToCompile({at("d.sma"), at("b.sma")}, false),
              std::vector<std::string>{at("d.sma")});
    list.rescan({at("d.sma")});
    EXPECT_EQ(list.sources(), (std::vector<std::string>{at("a.sma"), at("c.sma"), at("d.sma")}));
    EXPECT_EQ(list.sourcesToCompile({at("shared.inc")}, false),
              (std::vector<std::string>{at("a.sma"), at("d.sma")}));
}

TEST_F(WatchListTest, WatchesTheFoldersOfEveryInputAndTheNamedOnes) {
    brassmill::WatchList list(brassmill::ProgramFolder(program()), {at("c.sma"), at("a.sma")});
    list.rescan(list.sources());
    std::set<std::string> folders;
    for (const std::string& folder : list.folders(list.sources())) {
        folders.insert(utf8(fs::u8path(folder).lexically_normal()));
    }
    for (const std::string& folder : {utf8(root() / "my plugins" / ""), utf8(root() / "prog" / ""),
                                      utf8(root() / "prog" / "include" / "")}) {
        EXPECT_EQ(folders.count(folder), 1U) << folder;
    }
    EXPECT_EQ(folders.count(utf8(root() / "include" / "")), 0U);
    // Named files, not a folder: a new source beside them is none of the watch's business.
    writeBytes(at("d.sma"), "");
    EXPECT_FALSE(list.matters(at("d.sma")));
}

}  // namespace
