/*
 * Exercises the file helpers on real files in temporary folders, many of them with names outside
 * ASCII. Times are set through a local calendar time and read back as packed stamps, which ties
 * the stamp tests and the copy test together. The writing and copying tests check the result's
 * bytes and also count what is in the folder, so that a helper file left behind is noticed.
 * Failures are provoked with missing paths and with folders in the place of files.
 */
#include "compile/file_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "compile/dos_stamp.h"
#include "compile/system_services.h"
#include "compile/user_error.h"
#include "test_files.h"

namespace brassmill {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::writeBytes;

// Sets a file's last-write time to a local calendar time.
void setLocalWriteTime(const fs::path& path, const LocalTime& time) {
    // A tm counts years from 1900 and months from 0, so May 2010 is stored as 110 and 4.
    std::tm local{};
    local.tm_year = time.year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    // Lets mktime find out whether daylight saving time held on that date; a fixed 0 could move
    // the time by an hour in summer.
    local.tm_isdst = -1;
    const std::time_t since1970 = std::mktime(&local);
    // A failed assertion leaves this helper but not the test that called it.
    ASSERT_NE(since1970, static_cast<std::time_t>(-1));
    fs::last_write_time(
        path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(since1970)));
}

// The stamp holds the year as seven bits counted from 1980. From 2044 on the count is 64 or more,
// which sets the top bit and makes the signed stamp negative. Seconds are stored halved, so 20 and
// 21 both become 10.
TEST(FileModificationStamp, PacksTheLocalLastWriteTime) {
    const LocalTime times[] = {
        {2010, 5, 17, 14, 30, 20},   // every field distinct, even seconds
        {2010, 5, 17, 14, 30, 21},   // odd seconds round down
        {1980, 1, 1, 0, 0, 0},       // first that fits
        {2044, 3, 1, 12, 0, 0},      // negative from here on
        {2107, 12, 31, 23, 59, 58},  // last that fits
    };
    test::TempFolder folder("stamp проверка");
    const std::string path = folder.file("файл.sma");
    writeBytes(path, "x");
    for (const LocalTime& time : times) {
        SCOPED_TRACE(time.year);
        setLocalWriteTime(fs::u8path(path), time);
        EXPECT_EQ(fileModificationStamp(path), packDosStamp(time));
    }
    // The file still has the time of the last row, in 2107.
    EXPECT_LT(fileModificationStamp(path), 0);
}

// -1 can stand for "no stamp" because a valid time cannot pack to it: with all bits set the month
// would be 15.
TEST(FileModificationStamp, IsMinusOneForNoFileAFolderOrATimeOutsideTheRange) {
    test::TempFolder folder;
    const std::string path = folder.file("test.sma");
    EXPECT_EQ(fileModificationStamp(path), -1);
    EXPECT_EQ(fileModificationStamp(folder.folder() + "*.sma"), -1);
    EXPECT_EQ(fileModificationStamp(""), -1);
    fs::create_directory(fs::u8path(folder.file("folder.sma")));
    EXPECT_EQ(fileModificationStamp(folder.file("folder.sma")), -1);
    writeBytes(path, "x");
    for (const LocalTime& outside :
         {LocalTime{1979, 12, 31, 23, 59, 58}, LocalTime{2108, 1, 1, 0, 0, 2}}) {
        SCOPED_TRACE(outside.year);
        setLocalWriteTime(fs::u8path(path), outside);
        EXPECT_EQ(fileModificationStamp(path), -1);
    }
}

// The old copy is longer than the new text, so a copy that overwrote without shortening the file
// would leave a tail.
TEST(CopyFileReplacing, ReplacesTheCopyAndKeepsTheLastWriteTime) {
    test::TempFolder from("from");
    test::TempFolder to("в папку δ 日本");  // letters outside any one ANSI code page
    const std::string source = from.file("плагин.sma");
    const std::string copy = to.file("плагин.sma");
    writeBytes(source, "new text");
    setLocalWriteTime(fs::u8path(source), {2010, 5, 17, 14, 30, 20});
    writeBytes(copy, "an older and longer text");
    ASSERT_TRUE(copyFileReplacing(source, copy));
    EXPECT_EQ(readBytes(copy), "new text");
    EXPECT_EQ(fileModificationStamp(copy), fileModificationStamp(source));
    EXPECT_TRUE(fileExists(source));
    // The copy has to be a file of its own, not a link to the source.
    EXPECT_FALSE(sameFile(source, copy));

    // A source that is missing or is a folder makes the copy fail, and the copy already there must
    // survive both attempts.
    EXPECT_FALSE(copyFileReplacing(from.file("missing.sma"), copy));
    EXPECT_FALSE(copyFileReplacing(from.folder(), copy));
    EXPECT_EQ(readBytes(copy), "new text");
    // Nothing is left beside the copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(to.path()), fs::directory_iterator()), 1);
}

// Both texts are three bytes long and the old time is put back after the second write, so size and
// time alone could not tell the versions apart.
TEST(FileVersion, ChangesWithEveryWriteEvenOfTheSameSizeAndTime) {
    test::TempFolder folder;
    const std::string path = folder.file("test.amxx");
    EXPECT_EQ(fileVersion(path), std::nullopt);
    EXPECT_EQ(fileVersion(folder.folder()), std::nullopt);
    writeBytes(path, "one");
    const auto time = fs::last_write_time(fs::u8path(path));
    const auto first = fileVersion(path);
    ASSERT_TRUE(first.has_value());
    // Without a write in between, the version has to stay the same.
    EXPECT_EQ(fileVersion(path), first);
    writeBytes(path, "two");
    fs::last_write_time(fs::u8path(path), time);
    EXPECT_NE(fileVersion(path), first);
}

// 5000 bytes are replaced by 7, which would show any remainder of the old text. The CR LF has to
// come back as it was given.
TEST(WriteFileWhole, ReplacesTheFileWhole) {
    test::TempFolder folder("запись");
    const std::string path = folder.file("logs.txt");
    writeBytes(path, std::string(5000, 'o'));
    writeFileWhole(path, "short\r\n");
    EXPECT_EQ(readBytes(path), "short\r\n");
    EXPECT_EQ(readFileWhole(path), "short\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// The message names the full path and gives the system's reason, without a closing period
// (the error box adds one) or line end.
TEST(WriteFileWhole, NamesThePathAndTheReasonWhenTheFileCannotBeMade) {
    test::TempFolder folder;
    fs::create_directory(fs::u8path(folder.file("logs.txt")));
    // Two causes: a folder already has the file's name, or the parent folder does not exist.
    for (const std::string& path :
         {folder.file("logs.txt"), folder.folder() + "missing" + kPathDelimiter + "logs.txt"}) {
        SCOPED_TRACE(path);
        std::string message;
        try {
            writeFileWhole(path, "x");
        } catch (const UserError& error) {
            message = error.what();
        }
        const std::string start = "Cannot create file \"" + path + "\". ";
        // Must hold before the next substr, which throws if the message is shorter than the
        // expected start.
        ASSERT_EQ(message.substr(0, start.size()), start);
        const std::string reason = message.substr(start.size());
        // back() may not be called on an empty string.
        ASSERT_FALSE(reason.empty());
        EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(reason.back(), '.');
    }
    // The failed write must not have removed the folder that stood in its way.
    EXPECT_TRUE(fs::is_directory(fs::u8path(folder.file("logs.txt"))));
}

TEST(AbsolutePath, PrefixesTheCurrentDirectory) {
    // Joining with an empty name adds the trailing separator, so the file name can simply be
    // appended.
    const std::string here = test::utf8(fs::current_path() / "");
    EXPECT_EQ(absolutePath("logs.txt"), here + "logs.txt");
    EXPECT_EQ(absolutePath(here + "logs.txt"), here + "logs.txt");
}

}  // namespace
}  // namespace brassmill
