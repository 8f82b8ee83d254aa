#include "compile/platform/file_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include "compile/platform/unique_handle_win32.h"
#include "compile/platform/wide_text_win32.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <functional>
#include <thread>
#include <vector>

#include "compile/platform/system_services.h"
#include "compile/text/dos_stamp.h"
#include "compile/user_error.h"
#include "tests/support/processes.h"
#include "tests/support/test_files.h"

namespace brassmill {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::utf8;
using test::writeBytes;

// Sets a file's last-write time to a local calendar time.
void setLocalWriteTime(const fs::path& path, const LocalTime& time) {
    std::tm local{};
    local.tm_year = time.year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    local.tm_isdst = -1;
    const std::time_t since1970 = std::mktime(&local);
    ASSERT_NE(since1970, static_cast<std::time_t>(-1));
    fs::last_write_time(
        path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(since1970)));
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(test::utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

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
    EXPECT_LT(fileModificationStamp(path), 0);
}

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

TEST(CopyFileReplacing, ReplacesTheCopyAndKeepsTheLastWriteTime) {
    test::TempFolder from("from");
    test::TempFolder to("в папку δ 日本");  // letters outside any one ANSI code page
    const std::string source = from.file("плагин.sma");
    const std::string copy = to.file("плагин.sma");
    writeBytes(source, "new text");
    setLocalWriteTime(fs::u8path(source), {2010, 5, 17, 14, 30, 20});
    writeBytes(copy, "an older and longer text");
    ASSERT_EQ(copyFileReplacing(source, copy), std::nullopt);
    EXPECT_EQ(readBytes(copy), "new text");
    EXPECT_EQ(fileModificationStamp(copy), fileModificationStamp(source));
    EXPECT_TRUE(fileExists(source));
    EXPECT_FALSE(sameFile(source, copy));
    // Nothing is left beside the copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(to.path()), fs::directory_iterator()), 1);
}

// A copy that is not made says which side failed, in the system's words, and leaves the target
// as it was.
TEST(CopyFileReplacing, SaysWhichSideFailedAndWhy) {
    test::TempFolder from;
    test::TempFolder to;
    const std::string source = from.file("source.sma");
    const std::string copy = to.file("copy.sma");
    writeBytes(source, "new text");
    writeBytes(copy, "older text");
    const struct {
        const char* what;
        std::string from;
        std::string to;
        bool reading;
    } cases[] = {
        {"no source", from.file("missing.sma"), copy, true},
        {"a folder as the source", from.folder(), copy, true},
        {"no folder for the copy", source, to.folder() + "missing" + kPathDelimiter + "copy.sma",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto failure = copyFileReplacing(c.from, c.to);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->reading, c.reading);
        EXPECT_FALSE(failure->reason.empty());
        EXPECT_EQ(readBytes(copy), "older text");
        EXPECT_EQ(namesIn(to.path()), std::vector<std::string>{"copy.sma"});
    }
}

// A copy from a snapshot holds the bytes and the last-write time the one read saw, whatever is
// written to the file after it; a snapshot that could not be read copies nothing.
TEST(CopyFileReplacing, FromASnapshotWritesWhatTheReadSaw) {
    test::TempFolder folder;
    const std::string source = folder.file("plugin.amxx");
    const std::string copy = folder.file("copy.amxx");
    writeBytes(source, "the plugin read");
    setLocalWriteTime(fs::u8path(source), {2010, 5, 17, 14, 30, 20});
    const std::int32_t stampRead = fileModificationStamp(source);
    const FileSnapshot snapshot(source);
    ASSERT_EQ(snapshot.failure(), std::nullopt);
    EXPECT_EQ(snapshot.bytes(), "the plugin read");
    writeBytes(source, "a longer plugin written after the read");
    setLocalWriteTime(fs::u8path(source), {2011, 6, 18, 15, 31, 22});
    ASSERT_EQ(copyFileReplacing(snapshot, copy, Durability::Cached), std::nullopt);
    EXPECT_EQ(readBytes(copy), "the plugin read");
    EXPECT_EQ(fileModificationStamp(copy), stampRead);

    for (const std::string& unread : {folder.file("missing.amxx"), folder.folder()}) {
        SCOPED_TRACE(unread);
        const FileSnapshot failed(unread);
        ASSERT_TRUE(failed.failure().has_value());
        EXPECT_FALSE(failed.failure()->empty());
        const auto failure = copyFileReplacing(failed, copy, Durability::Cached);
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->reading);
        EXPECT_EQ(readBytes(copy), "the plugin read");
    }
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"copy.amxx", "plugin.amxx"}));
}

// Only a copy with the very bytes and last-write time of its source is current.
TEST(CopyIsCurrent, TakesOnlyTheSameBytesAndTimeForACurrentCopy) {
    test::TempFolder folder;
    const std::string source = folder.file("source.sma");
    const std::string copy = folder.file("copy.sma");
    const std::string text = "#include <amxmodx>\n" + std::string(200 * 1024, 'x') + "\n";
    const auto made = [&](const std::string& bytes, std::chrono::seconds later) {
        return [&, bytes, later] {
            writeBytes(copy, bytes);
            fs::last_write_time(fs::u8path(copy), fs::last_write_time(fs::u8path(source)) + later);
        };
    };
    std::string lastByteOther = text;
    lastByteOther.back() = 'y';
    const struct {
        const char* what;
        std::function<void()> makeCopy;
        bool current;
    } cases[] = {
        {"copied", [&] { ASSERT_EQ(copyFileReplacing(source, copy), std::nullopt); }, true},
        {"the same bytes, another time", made(text, std::chrono::seconds(2)), false},
        {"the last byte other, the same time", made(lastByteOther, std::chrono::seconds(0)), false},
        {"longer, the same time", made(text + "z", std::chrono::seconds(0)), false},
        {"shorter, the same time", made(text.substr(1), std::chrono::seconds(0)), false},
        {"no copy", [&] { fs::remove(fs::u8path(copy)); }, false},
        {"a folder for a copy", [&] { fs::create_directory(fs::u8path(copy)); }, false},
    };
    writeBytes(source, text);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(fs::u8path(copy));
        c.makeCopy();
        EXPECT_EQ(copyIsCurrent(source, copy), c.current);
    }
    fs::remove_all(fs::u8path(copy));
    ASSERT_EQ(copyFileReplacing(source, copy), std::nullopt);
    EXPECT_FALSE(copyIsCurrent(folder.file("missing.sma"), copy)) << "no source";
}

TEST(FileVersion, ChangesWithEveryWriteEvenOfTheSameSizeAndTime) {
    test::TempFolder folder;
    const std::string path = folder.file("test.amxx");
    EXPECT_EQ(fileVersion(path), std::nullopt);
    EXPECT_EQ(fileVersion(folder.folder()), std::nullopt);
    writeBytes(path, "one");
    const auto time = fs::last_write_time(fs::u8path(path));
    const auto first = fileVersion(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(fileVersion(path), first);
    writeBytes(path, "two");
    fs::last_write_time(fs::u8path(path), time);
    EXPECT_NE(fileVersion(path), first);
}

TEST(WriteFileWhole, ReplacesTheFileWhole) {
    test::TempFolder folder("запись");
    const std::string path = folder.file("logs.txt");
    writeBytes(path, std::string(5000, 'o'));
    writeFileWhole(path, "short\r\n");
    EXPECT_EQ(readBytes(path), "short\r\n");
    EXPECT_EQ(readFileIfPossible(path), "short\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// The message names the full path and gives the system's reason, without a closing period
// (the error box adds one) or line end.
TEST(WriteFileWhole, NamesThePathAndTheReasonWhenTheFileCannotBeMade) {
    test::TempFolder folder;
    fs::create_directory(fs::u8path(folder.file("logs.txt")));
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
        ASSERT_EQ(message.substr(0, start.size()), start);
        const std::string reason = message.substr(start.size());
        ASSERT_FALSE(reason.empty());
        EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(reason.back(), '.');
    }
    EXPECT_TRUE(fs::is_directory(fs::u8path(folder.file("logs.txt"))));
}

// A link stays a link and its target gets the bytes, however the link is made: a whole-file
// write (compile.dat, logs.txt) and a source copy alike.
TEST(WriteFileWhole, WritesThroughSymbolicLinks) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link name, what it points to
        std::string target;                                      // the file written in the end
        bool targetExists;
    } cases[] = {
        {"relative link", {{"logs.txt", "data/real.txt"}}, "data/real.txt", true},
        {"link to a link", {{"logs.txt", "hop"}, {"hop", "data/real.txt"}}, "data/real.txt", true},
        {"link to no file yet", {{"logs.txt", "data/new.txt"}}, "data/new.txt", false},
    };
    test::TempFolder sources;
    const std::string source = sources.file("plugin.sma");
    writeBytes(source, "new\r\n");
    setLocalWriteTime(fs::u8path(source), {2010, 5, 17, 14, 30, 20});
    const struct {
        const char* what;
        std::function<void(const std::string&)> write;
    } writers[] = {
        {"whole-file write", [](const std::string& path) { writeFileWhole(path, "new\r\n"); }},
        {"copy",
         [&](const std::string& path) {
             ASSERT_EQ(copyFileReplacing(source, path), std::nullopt);
         }},
    };
    for (const auto& writer : writers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(writer.what) + ", " + c.what);
            test::TempFolder folder;
            fs::create_directory(folder.path() / "data");
            if (c.targetExists) {
                writeBytes(folder.path() / c.target, "old contents");
            }
            try {
                for (const auto& [link, to] : c.links) {
                    fs::create_symlink(fs::u8path(to), folder.path() / link);
                }
            } catch (const fs::filesystem_error&) {
                GTEST_SKIP() << "no symbolic links can be made here";
            }
            writer.write(folder.file("logs.txt"));
            for (const auto& link : c.links) {
                EXPECT_TRUE(fs::is_symlink(folder.path() / link.first)) << link.first;
            }
            EXPECT_EQ(readBytes(folder.path() / c.target), "new\r\n");
            EXPECT_EQ(readBytes(folder.file("logs.txt")), "new\r\n");
            EXPECT_EQ(namesIn(folder.path() / "data"),
                      std::vector<std::string>{fs::path(c.target).filename().string()});
        }
    }
    // The copy's target has the source's last-write time, as a copy without a link has.
    test::TempFolder folder;
    fs::create_symlink("real.sma", folder.path() / "plugin.sma");
    ASSERT_EQ(copyFileReplacing(source, folder.file("plugin.sma")), std::nullopt);
    EXPECT_EQ(fileModificationStamp(folder.file("real.sma")), fileModificationStamp(source));
}

// Every path to one file takes one lock: through a link, the lock is the one beside the file the
// link leads to, over any chain of links, and whether that file exists yet or not.
TEST(FileLock, ALinkTakesTheLockOfTheFileItLeadsTo) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link name, what it points to
        std::string target;
        bool targetExists;
    } cases[] = {
        {"relative link", {{"compile.dat", "../shared/compile.dat"}}, "shared/compile.dat", true},
        {"link to a link",
         {{"compile.dat", "hop.dat"}, {"hop.dat", "../shared/compile.dat"}},
         "shared/compile.dat",
         true},
        {"link to no file yet", {{"compile.dat", "../shared/new.dat"}}, "shared/new.dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        fs::create_directory(folder.path() / "program");
        fs::create_directory(folder.path() / "shared");
        if (c.targetExists) {
            writeBytes(folder.path() / c.target, "");
        }
        try {
            for (const auto& [link, to] : c.links) {
                fs::create_symlink(fs::u8path(to), folder.path() / "program" / link);
            }
        } catch (const fs::filesystem_error&) {
            GTEST_SKIP() << "no symbolic links can be made here";
        }
        const std::string link = utf8(folder.path() / "program" / "compile.dat");
        int tries = 0;
        const LockWaiting giveUp{[&] { return ++tries >= 3; }, {}};
        {
            const FileLock held(utf8(folder.path() / c.target));
            ASSERT_TRUE(held.held());
            const FileLock waiting(link, giveUp);
            EXPECT_TRUE(waiting.stopped());
            EXPECT_FALSE(waiting.held());
        }
        const FileLock taken(link, giveUp);
        EXPECT_TRUE(taken.held());
        EXPECT_FALSE(taken.stopped());
        EXPECT_TRUE(fs::exists(folder.path() / (c.target + ".lock")));
        EXPECT_FALSE(fs::exists(folder.path() / "program" / "compile.dat.lock"));
    }
}

// A stop request gives up a wait for a lock that another holds; a wait of about a second is told
// once, however long it goes on.
TEST(FileLock, AStopRequestGivesUpTheWaitAndALongWaitIsToldOnce) {
    test::TempFolder folder;
    const std::string path = folder.file("compile.dat");
    const FileLock held(path);
    ASSERT_TRUE(held.held());
    const auto start = std::chrono::steady_clock::now();
    int told = 0;
    std::chrono::steady_clock::duration toldAfter{};
    const LockWaiting waiting{
        [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(2500); },
        [&] {
            ++told;
            toldAfter = std::chrono::steady_clock::now() - start;
        }};
    const FileLock lock(path, waiting);
    EXPECT_TRUE(lock.stopped());
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(told, 1);
    EXPECT_GE(toldAfter, std::chrono::seconds(1));
}

// Names of our own temporary files, and how a test makes one look left behind (old, not held by
// a writer) or alive (held open by a writer).
#ifdef _WIN32
void makeOld(const fs::path& path) {
    const brassmill::UniqueHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER old{};
    old.LowPart = now.dwLowDateTime;
    old.HighPart = now.dwHighDateTime;
    old.QuadPart -= 3600ull * 10'000'000ull;
    const FILETIME hourAgo{old.LowPart, old.HighPart};
    SetFileTime(file.get(), &hourAgo, &hourAgo, &hourAgo);
}
struct HeldFile {
    explicit HeldFile(const fs::path& path)
        : file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    brassmill::UniqueHandle file;
};
#else
void makeOld(const fs::path& path) {
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
}
struct HeldFile {
    explicit HeldFile(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        ::flock(fd, LOCK_EX);
    }
    ~HeldFile() { ::close(fd); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    int fd;
};
#endif

// A temporary file of ours that a killed process left behind goes at the next write in its
// folder; one a writer still holds, one just made, and every file a user may have named alike
// stay, however old.
TEST(WriteFileWhole, RemovesOnlyOurOwnLeftBehindTemporaryFiles) {
    test::TempFolder folder;
    const std::string ours = temporaryFileName(0x0123456789ABCDEFull);
    ASSERT_TRUE(isTemporaryFileName(ours)) << ours;
    const fs::path stale = folder.path() / ours;
    const fs::path held = folder.path() / temporaryFileName(1);
    const fs::path fresh = folder.path() / temporaryFileName(2);
    std::string otherCheck = ours;
    otherCheck[otherCheck.size() - 5] = otherCheck[otherCheck.size() - 5] == '0' ? '1' : '0';
    // Another name than ours, as on Windows letter case does not tell files apart.
    std::string capitals = temporaryFileName(0xABCDEF0123456789ull);
    std::transform(capitals.begin() + 11, capitals.end() - 4, capitals.begin() + 11,
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    std::vector<fs::path> alike;
    for (const std::string& name :
         {std::string(".brassmill-backup"), std::string(".brassmill-ab12cd"),
          std::string(".brassmill-12345.tmp"), std::string(".brassmill-something-else"), ours + "~",
          otherCheck, capitals}) {
        ASSERT_FALSE(isTemporaryFileName(name)) << name;
        alike.push_back(folder.path() / name);
    }
    for (const fs::path& path : alike) {
        writeBytes(path, "the user's");
        makeOld(path);
    }
    for (const fs::path& path : {stale, held, fresh}) {
        writeBytes(path, "left behind");
    }
    makeOld(stale);
    makeOld(held);
    const HeldFile holder(held);
    writeFileWhole(folder.file("logs.txt"), "x");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(fresh));
    for (const fs::path& path : alike) {
        EXPECT_EQ(readBytes(path), "the user's") << path;
    }
    EXPECT_EQ(readBytes(folder.file("logs.txt")), "x");
}

#ifndef _WIN32
using test::asOrdinaryUser;

// logs.txt that may be written in a folder that may not: written in place; a new file there
// still cannot be made, and says why.
TEST(WriteFileWhole, RewritesInPlaceWhenNoFileCanBeMadeBesideIt) {
    test::TempFolder folder;
    const std::string path = folder.file("logs.txt");
    writeBytes(path, std::string(5000, 'o'));
    fs::permissions(path, fs::perms::all);
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    const int status = asOrdinaryUser([&] {
        try {
            writeFileWhole(path, "short\r\n");
        } catch (const UserError&) {
            return 1;
        }
        try {
            writeFileWhole(folder.file("new.txt"), "x");
        } catch (const UserError& error) {
            return std::string(error.what()).ends_with("Permission denied") ? 0 : 2;
        }
        return 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBytes(path), "short\r\n");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"logs.txt"});
}

// A writer killed halfway leaves no file behind: the copy has no name until it is complete.
TEST(CopyFileReplacing, KilledHalfwayLeavesNothingBehind) {
    test::TempFolder folder;
    const std::string source = folder.file("big.sma");
    { std::ofstream out(fs::u8path(source), std::ios::binary); }
    fs::resize_file(source, 1ull << 30);  // sparse: read fast, written slowly
    fs::create_directory(folder.path() / "program");
    const pid_t child = ::fork();
    if (child == 0) {
        copyFileReplacing(source, folder.file("program/big.sma"));
        ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the copy ended before it could be killed";
    EXPECT_EQ(namesIn(folder.path() / "program"), std::vector<std::string>{});
}
#endif

// Reading a pipe would wait for a writer forever: it is refused, unread.
TEST(ReadWholeFile, RefusesAnythingButARegularFile) {
    test::TempFolder folder;
    EXPECT_EQ(readWholeFile(folder.file("missing")).status, FileContent::Status::Missing);
    EXPECT_EQ(readWholeFile(folder.folder()).status, FileContent::Status::Failed);
    EXPECT_EQ(fileKind(folder.file("missing")), FileKind::Missing);
    EXPECT_EQ(fileKind(folder.folder()), FileKind::Folder);
#ifndef _WIN32
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(fileKind(pipe), FileKind::Other);
    const FileContent content = readWholeFile(pipe);
    EXPECT_EQ(content.status, FileContent::Status::Failed);
    EXPECT_FALSE(content.reason.empty());
    EXPECT_TRUE(copyFileReplacing(pipe, folder.file("copy")).has_value());
#endif
}

// Content longer than one piece of the read loop comes through whole and in order, read and
// copied alike.
TEST(ReadWholeFile, ReadsAndCopiesContentOfManyPiecesWhole) {
    test::TempFolder folder;
    std::string bytes;
    for (int i = 0; bytes.size() < 200'000; ++i) {
        bytes += std::to_string(i) + '\n';
    }
    writeBytes(folder.file("long.sma"), bytes);
    const FileContent content = readWholeFile(folder.file("long.sma"));
    EXPECT_EQ(content.status, FileContent::Status::Read);
    EXPECT_TRUE(content.bytes == bytes);
    ASSERT_EQ(copyFileReplacing(folder.file("long.sma"), folder.file("copy.sma")), std::nullopt);
    EXPECT_TRUE(readBytes(folder.file("copy.sma")) == bytes);
}

// What --all compiles: the regular files of a folder, a link counting as what it leads to.
TEST(RegularFilesIn, ListsTheRegularFilesThroughLinksAndNothingElse) {
    test::TempFolder folder("список файлов");
    writeBytes(folder.file("a.sma"), "");
    writeBytes(folder.file("Привет.sma"), "");
    fs::create_directory(folder.path() / "folder.sma");
    std::vector<std::string> expected = {"a.sma", "Привет.sma"};
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(folder.file("pipe.sma").c_str(), 0600), 0);
    fs::create_symlink("a.sma", folder.path() / "to a file.sma");
    fs::create_symlink("folder.sma", folder.path() / "to a folder.sma");
    fs::create_symlink("missing.sma", folder.path() / "to nothing.sma");
    expected.push_back("to a file.sma");
#endif
    std::sort(expected.begin(), expected.end());
    // With the closing delimiter and without.
    for (const std::string& path : {folder.folder(), utf8(folder.path())}) {
        SCOPED_TRACE(path);
        auto names = regularFilesIn(path);
        ASSERT_TRUE(names.has_value());
        std::sort(names->begin(), names->end());
        EXPECT_EQ(*names, expected);
    }
    test::TempFolder empty;
    EXPECT_EQ(regularFilesIn(empty.folder()), std::vector<std::string>{});
    // What cannot be listed: no folder, or a file.
    EXPECT_EQ(regularFilesIn(folder.file("missing")), std::nullopt);
    EXPECT_EQ(regularFilesIn(folder.file("a.sma")), std::nullopt);
}

TEST(AbsolutePath, PrefixesTheCurrentDirectory) {
    const std::string here = test::utf8(fs::current_path() / "");
    EXPECT_EQ(absolutePath("logs.txt"), here + "logs.txt");
    EXPECT_EQ(absolutePath(here + "logs.txt"), here + "logs.txt");
}

}  // namespace
}  // namespace brassmill
