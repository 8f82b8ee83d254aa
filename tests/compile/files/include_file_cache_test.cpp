#include "compile/files/include_file_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compile/files/source_digest.h"
#include "compile/platform/change_notices.h"
#include "tests/support/test_files.h"

namespace brassmill {
namespace {

namespace fs = std::filesystem;

// Each case with the system's change notices followed and without them (as where it gives none).
class IncludeFileCacheTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam() && !ChangeNotices().followFolder(folder_.folder())) {
            GTEST_SKIP() << "the system tells of no change in " << folder_.folder();
        }
    }
    // Writes the file with its last write an hour ago, as an include file that nobody edits.
    void writeSettled(const std::string& bytes) const {
        test::writeBytes(path(), bytes);
        fs::last_write_time(fs::u8path(path()), anHourAgo_);
    }
    std::string path() const { return folder_.file("a.inc"); }
    // The file at the path as a new scan sees it: looked up, then read or taken from memory.
    std::optional<IncludeFileCache::FileSeen> seenOnce(const std::string& path) {
        IncludeFileCache::Lookups scan;
        return cache_.fileAt(path, scan);
    }
    // The hash and the directives the cache gives for the file now.
    std::pair<std::uint64_t, std::vector<IncludeDirective>> scanned() {
        const auto file = cache_.scan(path(), seenOnce(path()));
        EXPECT_NE(file, nullptr);
        return file ? std::pair(file->contentHash, file->directives)
                    : std::pair(std::uint64_t{0}, std::vector<IncludeDirective>{});
    }

    test::TempFolder folder_{"brassmill-include-cache"};
    IncludeFileCache cache_{GetParam()};
    const fs::file_time_type anHourAgo_ = fs::file_time_type::clock::now() - std::chrono::hours(1);
};

INSTANTIATE_TEST_SUITE_P(Notices, IncludeFileCacheTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Followed" : "Ignored";
                         });

TEST_P(IncludeFileCacheTest, ReadsAFileLeftAloneOnce) {
    writeSettled("#include <b>\n");
    const auto expected =
        std::pair(xxHash64("#include <b>\n"), std::vector<IncludeDirective>{{"b", true, false}});
    EXPECT_EQ(scanned(), expected);
    EXPECT_EQ(scanned(), expected);
    EXPECT_EQ(cache_.filesRead(), 1U);
}

TEST_P(IncludeFileCacheTest, SeesEveryChangeEvenOfTheSameSizeAndTime) {
    writeSettled("#include <b>\n");
    scanned();
    const struct {
        const char* what;
        std::string bytes;
        bool keepTime;
    } edits[] = {
        {"same size, same last-write time", "#include <c>\n", true},
        {"same size, written now", "#include <d>\n", false},
        {"another size, same time", "#include <long>\n", true},
    };
    for (const auto& edit : edits) {
        test::writeBytes(path(), edit.bytes);
        if (edit.keepTime) {
            fs::last_write_time(fs::u8path(path()), anHourAgo_);
        }
        EXPECT_EQ(scanned().first, xxHash64(edit.bytes)) << edit.what;
    }
    // Replaced by another file of the same bytes and time: read again, not trusted by its name.
    const std::size_t before = cache_.filesRead();
    const std::string other = folder_.file("other.inc");
    test::writeBytes(other, "#include <long>\n");
    fs::last_write_time(fs::u8path(other), anHourAgo_);
    fs::rename(fs::u8path(other), fs::u8path(path()));
    EXPECT_EQ(scanned().first, xxHash64("#include <long>\n"));
    EXPECT_EQ(cache_.filesRead(), before + 1);
}

TEST_P(IncludeFileCacheTest, ReadsAFileWrittenJustNowEveryTime) {
    // Written again within the step of the file system's clock, it could look unchanged.
    test::writeBytes(path(), "#include <b>\n");
    scanned();
    scanned();
    EXPECT_EQ(cache_.filesRead(), 2U);
}

TEST_P(IncludeFileCacheTest, GivesNothingForAFileThatCannotBeRead) {
    EXPECT_EQ(cache_.scan(path(), seenOnce(path())), nullptr);
    EXPECT_EQ(cache_.scan(folder_.folder(), seenOnce(folder_.folder())), nullptr);
    writeSettled("x");
    scanned();
    fs::remove(fs::u8path(path()));
    EXPECT_EQ(cache_.scan(path(), seenOnce(path())), nullptr);
}

TEST_P(IncludeFileCacheTest, KeepsThatNothingStandsAtAPathUntilItsFolderIsWritten) {
    const fs::path folder = fs::u8path(folder_.folder());
    test::setFolderTime(folder, anHourAgo_);
    EXPECT_FALSE(seenOnce(path()));
    // A file put there with the folder's time set back (only a test can do that): told of, it is
    // seen; by the folder's time alone, what was found is taken from memory.
    test::writeBytes(path(), "");
    test::setFolderTime(folder, anHourAgo_);
    EXPECT_EQ(seenOnce(path()).has_value(), GetParam());
    // Made as files are made, it is seen at once.
    fs::remove(fs::u8path(path()));
    test::writeBytes(path(), "");
    EXPECT_TRUE(seenOnce(path()));
    fs::remove(fs::u8path(path()));
    EXPECT_FALSE(seenOnce(path()));
}

TEST_P(IncludeFileCacheTest, LooksAgainAtAFolderWrittenJustNowOrAtALinkToNowhere) {
    const fs::path folder = fs::u8path(folder_.folder());
    IncludeFileCache::Lookups scan;
    EXPECT_FALSE(cache_.fileAt(path(), scan).has_value());
    test::writeBytes(path(), "");
    if (const auto& look = scan.folders.begin()->second; look.written) {
        test::setFolderTime(folder, *look.written);  // as it was, just now
    }
    EXPECT_TRUE(seenOnce(path()));
#ifndef _WIN32
    // A link whose target comes later: the folder that holds the link is not written.
    const std::string link = folder_.file("link.inc");
    fs::create_symlink(folder / "target.inc", fs::u8path(link));
    test::setFolderTime(folder, anHourAgo_);
    EXPECT_FALSE(seenOnce(link));
    test::writeBytes(folder / "target.inc", "");
    test::setFolderTime(folder, anHourAgo_);
    EXPECT_TRUE(seenOnce(link));
#endif
}

#ifndef _WIN32
// Where a file is taken from memory without a look, whatever reaches it by another way is seen
// all the same: a write through a hard link in another folder, a write where a link leads, and
// a folder above moved away with another put in its place. The times are set back each time,
// so only the file's identity or the notices can tell.
TEST_P(IncludeFileCacheTest, SeesChangesMadeByAnotherWay) {
    const std::string elsewhere = folder_.file("elsewhere");
    fs::create_directories(fs::u8path(elsewhere));
    const std::string tree = folder_.file("tree");
    const std::string include = tree + "/include/x.inc";
    const auto writeAsBefore = [&](const fs::path& file, const std::string& bytes) {
        test::writeBytes(file, bytes);
        fs::last_write_time(file, anHourAgo_);
    };
    const auto scannedHash = [&](const std::string& path) {
        const auto file = cache_.scan(path, seenOnce(path));
        return file ? file->contentHash : 0;
    };
    const struct {
        const char* what;
        std::function<void(const std::string& bytes)> change;
    } changes[] = {
        {"written through a hard link in another folder",
         [&](const std::string& bytes) {
             fs::remove(fs::u8path(elsewhere) / "hard.inc");
             fs::create_hard_link(fs::u8path(include), fs::u8path(elsewhere) / "hard.inc");
             writeAsBefore(fs::u8path(elsewhere) / "hard.inc", bytes);
         }},
        {"a folder above replaced by another with the same names",
         [&](const std::string& bytes) {
             const fs::path other = fs::u8path(folder_.file("other"));
             fs::create_directories(other / "include");
             writeAsBefore(other / "include" / "x.inc", bytes);
             fs::rename(fs::u8path(tree), fs::u8path(folder_.file("old")));
             fs::rename(other, fs::u8path(tree));
             fs::remove_all(fs::u8path(folder_.file("old")));
         }},
    };
    fs::create_directories(fs::u8path(tree + "/include"));
    writeAsBefore(fs::u8path(include), "#define A 1\n");
    EXPECT_EQ(scannedHash(include), xxHash64("#define A 1\n"));
    int edit = 0;
    for (const auto& change : changes) {
        const std::string bytes = "#define A " + std::to_string(++edit) + "0\n";
        change.change(bytes);
        EXPECT_EQ(scannedHash(include), xxHash64(bytes)) << change.what;
        EXPECT_EQ(scannedHash(include), xxHash64(bytes)) << change.what << ", again";
    }
    // An include that is a link: a write where it leads, to the same size and time.
    const std::string link = folder_.file("link.inc");
    writeAsBefore(fs::u8path(elsewhere) / "target.inc", "#define B 1\n");
    fs::create_symlink(fs::u8path(elsewhere) / "target.inc", fs::u8path(link));
    EXPECT_EQ(scannedHash(link), xxHash64("#define B 1\n"));
    writeAsBefore(fs::u8path(elsewhere) / "target.inc", "#define B 2\n");
    EXPECT_EQ(scannedHash(link), xxHash64("#define B 2\n"));
}
#endif

}  // namespace
}  // namespace brassmill
