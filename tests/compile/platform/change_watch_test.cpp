#include "compile/platform/change_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "compile/user_error.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using brassmill::test::TempFolder;
using brassmill::test::utf8;
using brassmill::test::writeBytes;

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

bool has(const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// A folder removed or moved away is told gone, nothing that happens in it after is told under
// its old path, and a folder made anew there is watched in its place.
TEST(ChangeWatch, TellsOfAFolderGoneAndWatchesOneMadeAnewAtItsPath) {
    const TempFolder temp("brassmill-change watch");
    const fs::path watched = temp.path() / "src";
    const std::string folder = utf8(watched / "");
    const struct {
        const char* what;
        std::function<void()> away;  // takes the folder from its path
        fs::path after;              // where the folder that went is now, if anywhere
    } cases[] = {
        {"removed", [&] { fs::remove_all(watched); }, {}},
        {"moved away", [&] { fs::rename(watched, temp.path() / "moved"); }, temp.path() / "moved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(temp.path() / "moved");
        fs::create_directories(watched);
        brassmill::ChangeWatch watch;
        ASSERT_TRUE(watch.watchFolder(folder));
        c.away();
        // Wine keeps a removed folder that a watch holds open until the watch lets it go.
        const bool stands = fs::exists(watched);
        // Told by the system, or else found by looking (Wine tells nothing of it).
        std::vector<std::string> gone = watch.waitForChanges(std::chrono::milliseconds(500)).gone;
        for (const std::string& went : watch.lookAgain()) {
            gone.push_back(went);
        }
        EXPECT_EQ(has(gone, folder), !stands);
        if (!c.after.empty()) {
            writeBytes(c.after / "late.inc", "");
        }
        fs::create_directories(watched);
        ASSERT_TRUE(watch.watchFolder(folder));
        writeBytes(watched / "new.inc", "");
        std::vector<std::string> told;
        EXPECT_TRUE(toldOf(watch, folder + "new.inc", told));
        EXPECT_FALSE(has(told, folder + "late.inc"));
    }
}

// A folder above the watched one moved: the watched folder is told nothing, so it is looked at.
TEST(ChangeWatch, LooksAgainAtAFolderMovedWithTheFolderAboveIt) {
    const TempFolder temp("brassmill-change watch");
    fs::create_directories(temp.path() / "above" / "src");
    const std::string folder = utf8(temp.path() / "above" / "src" / "");
    brassmill::ChangeWatch watch;
    ASSERT_TRUE(watch.watchFolder(folder));
    EXPECT_TRUE(watch.lookAgain().empty()) << "nothing went";
    fs::rename(temp.path() / "above", temp.path() / "elsewhere");
    writeBytes(temp.path() / "elsewhere" / "src" / "late.inc", "");
    const brassmill::FolderChanges changes = watch.waitForChanges(std::chrono::milliseconds(500));
    EXPECT_FALSE(has(changes.paths, folder + "late.inc"));
    const std::vector<std::string> gone = watch.lookAgain();
    EXPECT_TRUE(has(changes.gone, folder) || has(gone, folder));
}

#ifndef _WIN32
// The limit of watches is said in words that lead to its setting, not to the disk.
TEST(ChangeWatch, NamesAFolderItCannotWatchWithTheReason) {
    EXPECT_EQ(brassmill::cannotWatchMessage("/a/b/", ENOSPC),
              "Cannot watch the folder \"/a/b/\". The system's limit of watched folders is "
              "reached (the setting fs.inotify.max_user_watches).");

    // A folder the user may not read, as a user who is held to file permissions.
    const TempFolder temp("brassmill-change watch");
    const fs::path closed = temp.path() / "closed";
    fs::create_directories(closed);
    fs::permissions(closed, fs::perms::none);
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(3);
        }
        try {
            brassmill::ChangeWatch watch;
            watch.watchFolder(utf8(closed));
            ::_exit(1);
        } catch (const brassmill::UserError& error) {
            ::_exit(std::string(error.what()) ==
                            "Cannot watch the folder \"" + utf8(closed) + "\". Permission denied"
                        ? 0
                        : 2);
        }
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    fs::permissions(closed, fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: watched, 2: another message, 3: still root";
}
#endif

}  // namespace
