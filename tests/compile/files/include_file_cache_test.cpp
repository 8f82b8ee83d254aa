#include "compile/files/include_file_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "compile/files/source_digest.h"
#include "tests/support/test_files.h"

namespace brassmill {
namespace {

namespace fs = std::filesystem;

class IncludeFileCacheTest : public testing::Test {
protected:
    // Writes the file with its last write an hour ago, as an include file that nobody edits.
    void writeSettled(const std::string& bytes) const {
        test::writeBytes(path(), bytes);
        fs::last_write_time(fs::u8path(path()), anHourAgo_);
    }
    std::string path() const { return folder_.file("a.inc"); }
    // The hash and the directives the cache gives for the file now.
    std::pair<std::uint64_t, std::vector<IncludeDirective>> scanned() {
        const auto file = cache_.scan(path());
        EXPECT_NE(file, nullptr);
        return file ? std::pair(file->contentHash, file->directives)
                    : std::pair(std::uint64_t{0}, std::vector<IncludeDirective>{});
    }

    test::TempFolder folder_{"brassmill-include-cache"};
    IncludeFileCache cache_;
    const fs::file_time_type anHourAgo_ = fs::file_time_type::clock::now() - std::chrono::hours(1);
};

TEST_F(IncludeFileCacheTest, ReadsAFileLeftAloneOnce) {
    writeSettled("#include <b>\n");
    const auto expected =
        std::pair(xxHash64("#include <b>\n"), std::vector<IncludeDirective>{{"b", true, false}});
    EXPECT_EQ(scanned(), expected);
    EXPECT_EQ(scanned(), expected);
    EXPECT_EQ(cache_.filesRead(), 1U);
}

TEST_F(IncludeFileCacheTest, SeesEveryChangeEvenOfTheSameSizeAndTime) {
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

TEST_F(IncludeFileCacheTest, ReadsAFileWrittenJustNowEveryTime) {
    // Written again within the step of the file system's clock, it could look unchanged.
    test::writeBytes(path(), "#include <b>\n");
    scanned();
    scanned();
    EXPECT_EQ(cache_.filesRead(), 2U);
}

TEST_F(IncludeFileCacheTest, GivesNothingForAFileThatCannotBeRead) {
    EXPECT_EQ(cache_.scan(path()), nullptr);
    EXPECT_EQ(cache_.scan(folder_.folder()), nullptr);
    writeSettled("x");
    scanned();
    fs::remove(fs::u8path(path()));
    EXPECT_EQ(cache_.scan(path()), nullptr);
}

TEST_F(IncludeFileCacheTest, KeepsThatNothingStandsAtAPathUntilItsFolderIsWritten) {
#ifdef _WIN32
    // The folder's time is not read there (nor set by the test's library), so no absence is
    // kept and every look goes to the disk.
    GTEST_SKIP() << "no folder times on Windows";
#endif
    const fs::path folder = fs::u8path(folder_.folder());
    const auto absentOnce = [&](const std::string& path) {
        IncludeFileCache::FolderTimes scan;  // each check as a new scan
        return !cache_.regularFileAt(path, scan);
    };
    fs::last_write_time(folder, anHourAgo_);
    EXPECT_TRUE(absentOnce(path()));
    // A file put there without the folder's time moving (only a test can do that) is not seen:
    // what was found is taken from memory.
    test::writeBytes(path(), "");
    fs::last_write_time(folder, anHourAgo_);
    EXPECT_TRUE(absentOnce(path()));
    // Made as files are made, it is seen at once.
    fs::remove(fs::u8path(path()));
    test::writeBytes(path(), "");
    EXPECT_FALSE(absentOnce(path()));
    fs::remove(fs::u8path(path()));
    EXPECT_TRUE(absentOnce(path()));
}

TEST_F(IncludeFileCacheTest, LooksAgainAtAFolderWrittenJustNowOrAtALinkToNowhere) {
#ifdef _WIN32
    // The folder's time is not read there (nor set by the test's library), so no absence is
    // kept and every look goes to the disk.
    GTEST_SKIP() << "no folder times on Windows";
#endif
    const fs::path folder = fs::u8path(folder_.folder());
    IncludeFileCache::FolderTimes scan;
    EXPECT_FALSE(cache_.regularFileAt(path(), scan));
    test::writeBytes(path(), "");
    fs::last_write_time(folder, scan.begin()->second.value());  // as it was, written just now
    IncludeFileCache::FolderTimes next;
    EXPECT_TRUE(cache_.regularFileAt(path(), next));
#ifndef _WIN32
    // A link whose target comes later: the folder that holds the link is not written.
    const std::string link = folder_.file("link.inc");
    fs::create_symlink(folder / "target.inc", fs::u8path(link));
    fs::last_write_time(folder, anHourAgo_);
    IncludeFileCache::FolderTimes before;
    EXPECT_FALSE(cache_.regularFileAt(link, before));
    test::writeBytes(folder / "target.inc", "");
    fs::last_write_time(folder, anHourAgo_);
    IncludeFileCache::FolderTimes after;
    EXPECT_TRUE(cache_.regularFileAt(link, after));
#endif
}

}  // namespace
}  // namespace brassmill
