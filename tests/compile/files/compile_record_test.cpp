/*
 * Drives the code that keeps a record of Age, Digest and Plugin for each plugin in an ini-style
 * compile.dat. Most tests plant the file's raw bytes in a fresh temporary folder, then look a
 * plugin up or store a record, and compare the value or the bytes that result. Records are reached
 * in two ways, by single calls that work on the file and through a CompileRecords object that
 * keeps what it read, and the tests hold both to the same answers. What differs between the
 * platforms is gathered in helpers ahead of the tests, so that the expectations can mostly be
 * written once.
 */
#include "compile/files/compile_record.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "compile/platform/system_services.h"
#include "compile/text/dos_stamp.h"
#include "tests/support/record_entries.h"
#include "tests/support/test_files.h"

namespace brassmill {
namespace {

using test::readBytes;
using test::writeBytes;

using namespace std::string_literals;

// The ends of the range an Age can take; both must survive parsing and storing.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// For reaching the file's raw bytes, past the functions under test.
std::string recordPath(const test::TempFolder& folder) {
    return folder.file("compile.dat");
}

// --- what differs between the platforms ---------------------------------------------------------

#ifdef _WIN32
// A read-only file binds every user on Windows, but not Wine run by the host's root: ask.
bool permissionsBindUs() {
    test::TempFolder folder;
    const std::string path = folder.file("probe");
    writeBytes(path, "x");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    // The stream converts to false when the file could not be opened. Append mode asks for write
    // access without emptying the file, and the temporary stream is closed again before the
    // permissions are put back.
    const bool refused = !std::ofstream(std::filesystem::u8path(path), std::ios::app);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);  // so it can go
    return refused;
}
// The read-only attribute of a folder does not keep files from being made in it.
constexpr bool kReadOnlyFolderKeepsFilesOut = false;

// The system's profile service writes the whole file anew, every line ending in CR LF.
std::string asStored(const std::string& text) {
    // Adds a CR only where an LF has none before it: "a\nb\r\n" becomes "a\r\nb\r\n".
    std::string stored;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            stored += '\r';
        }
        stored += text[i];
    }
    return stored;
}
#else
// Permission checks do not hold back the effective user 0, so tests that count on a refusal would
// fail for root.
bool permissionsBindUs() {
    return ::geteuid() != 0;
}
// On POSIX systems making a file needs write permission on its folder.
constexpr bool kReadOnlyFolderKeepsFilesOut = true;

// A store touches the bytes of one entry alone.
std::string asStored(const std::string& text) {
    return text;
}

// Lowers this process's file size limit, so the next write stops short as on a full disk;
// it works for root too.
class FileSizeLimit {
public:
    // The limit is for the whole process and holds for any file written while the object lives, so
    // its scope should cover the one store under test and nothing else.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process. When it is ignored, the write fails with an error
        // that the store can report. This has to come before the limit is lowered.
        savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Only the soft limit changes. A process without privileges may raise it again up to the
        // hard limit, which the destructor relies on.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // A copy would put the saved limit and handler back a second time, at the wrong moment.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Undoes the steps in the reverse order: the limit is lifted while the signal is still
    // ignored, so a write in between cannot end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, savedHandler_);
    }

private:
    rlimit saved_{};
    sighandler_t savedHandler_{};
};
#endif

// The record file's path and the system's reason; on Windows the reason is in the system's
// language, so only its presence is checked there.
void expectUnableToWrite(const std::string& error, const std::string& path,
                         const std::string& posixReason) {
    // The full path stands between fixed words, so a message that names another file fails on both
    // platforms.
    const std::string prefix = "Unable to write to " + path + ". ";
#ifdef _WIN32
    (void)posixReason;
    EXPECT_EQ(error.substr(0, prefix.size()), prefix);
    // Longer than the prefix means that some reason follows it.
    EXPECT_GT(error.size(), prefix.size()) << error;
#else
    EXPECT_EQ(error, prefix + posixReason);
#endif
}

// What a store says of a failure to write; "(no error)" when it says none.
std::string storeErrorOf(const RecordStore& store) {
    // An unexpected success then fails the comparison with readable text, where reading the empty
    // optional would not.
    return store.error.value_or("(no error)");
}

// Blanks, one sign and one prefix ("$", "x" or "0x") may come before the digits, and nothing may
// follow them; otherwise the result is -1, which is also a valid Age. Decimals must fit 32 signed
// bits, while hexadecimal may fill 32 bits and wraps: $FFFFFFFE is 4294967294 - 4294967296 = -2.
// The sign applies after that, so -$FFFFFFFF is 1 and -$80000000 stays at the minimum. Leading
// zeros do not count towards the size.
TEST(ParseAge, Table) {
    const struct {
        // A std::string, not a C string, because some rows hold a NUL: "12\0"s has three
        // characters and must be refused for the third.
        std::string text;
        std::int32_t age;
    } cases[] = {
        {"0", 0},
        {"-5", -5},
        {"+5", 5},
        {"-0", 0},
        {"00042", 42},
        {" 42", 42},
        {" \t 42", 42},
        {"2147483647", kMax},
        {"2147483648", -1},
        {"-2147483648", kMin},
        {"-2147483649", -1},
        {"99999999999999999999999", -1},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$1F", 31},
        {"$1f", 31},
        {"x1F", 31},
        {"X1F", 31},
        {"0x1", 1},
        {" 0x1F", 31},  // the prefix after blanks, not the "$" swap
        {" $1F", 31},
        {"-0x10", -16},
        {"+$10", 16},
        {"-$1", -1},
        {"$FFFFFFFF", -1},
        {"$FFFFFFFE", -2},
        {"-$FFFFFFFF", 1},
        {"$80000000", kMin},
        {"-$80000000", kMin},
        {"$7FFFFFFF", kMax},
        {"$000000001", 1},  // nine digits that fit
        {"0x0FFFFFFFE", -2},
        {"$100000000", -1},
        {"$123456789", -1},
        // Nothing converts:
        {"", -1},
        {"   ", -1},
        {"+", -1},
        {"-", -1},
        {"$", -1},
        {"x", -1},
        {"0x", -1},
        {"0X", -1},
        {"abc", -1},
        {"12abc", -1},
        {"42 ", -1},
        {"4 2", -1},
        {"- 5", -1},
        {"+-5", -1},
        {"--5", -1},
        {"5-", -1},
        {"$-5", -1},
        {"0x-5", -1},  // swapped to "$-5": no sign after the prefix
        {"0x+5", -1},
        {"0x 5", -1},
        {"$ 5", -1},
        {"$G", -1},
        {"1F", -1},
        {"1e3", -1},
        {"1.0", -1},
        {"00x10", -1},
        {"0x0x5", -1},
        {"12\0"s, -1},
        {"\0"
         "12"s,
         -1},
        {"\xB9"
         "5",
         -1},
    };
    for (const auto& c : cases) {
        // Prints NULs and other unprintable bytes as escapes, so that the failing row can be
        // recognised.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(parseAge(c.text), c.age);
    }
}

// compile.dat as written by hand or by an older program, and the Age each gives test.sma.
TEST(GetAgeFromDat, ReadsTheRecordFile) {
    // 1 << 20 is 1048576 characters, far beyond the 2047 a value is cut to. Such a line must
    // neither be split into several nor hide the section after it.
    const std::string longLine(1 << 20, 'x');
    // Lines that open a bracket and do not close it. The proper section after all 200000 must
    // still be found.
    std::string manyOpenBrackets;
    for (int i = 0; i < 200000; ++i) {
        manyOpenBrackets += "[\n";
    }
    std::string binary;
    // A fixed seed gives the same bytes in each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the top byte is taken because the low bits of such a
    // generator repeat after short periods.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 65536; ++i) {
        seed = seed * 1103515245u + 12345u;
        binary += static_cast<char>(seed >> 24);
    }
    // Rows built on this vary the value alone. The others spell out the whole file because the
    // section or the key is what they test.
    const std::string prefix = "[test.sma]\r\nAge=";
    // The last rows show where a long value is cut. 2046 zeros and "98" make 2048 characters, so
    // the 8 is lost and 9 is read. In the quoted row the opening quote does not count: 2040 blanks
    // leave room for 7 of the 8 digits, which gives 1234567.
    const struct {
        const char* what;
        // Keeps a missing file apart from an empty one, which is given as "".
        std::optional<std::string> file;  // nothing: no compile.dat
        std::int32_t age;
        // Names are passed in UTF-8 while the file holds Windows-1251, so "привет.sma" must be
        // matched with the bytes CF D0 C8 C2 C5 D2, its capitals in that code page. Rows that do
        // not test the name leave it out.
        std::string plugin = "test.sma";
    } cases[] = {
        {"no file", std::nullopt, -1},
        {"empty file", "", -1},
        {"section without Age", "[test.sma]\r\nOther=5\r\n", -1},
        {"empty value", prefix + "\r\n", -1},
        {"abc", prefix + "abc\r\n", -1},
        {"12abc", prefix + "12abc\r\n", -1},
        {"0x1F", prefix + "0x1F\r\n", 31},
        {"$1F", prefix + "$1F\r\n", 31},
        {"x1F", prefix + "x1F\r\n", 31},
        {"-5", prefix + "-5\r\n", -5},
        {"blank before 42, quoted so it reaches the number", prefix + "\" 42\"\r\n", 42},
        {"blanks around the value do not count", prefix + " \t42\t \r\n", 42},
        {"2147483648", prefix + "2147483648\r\n", -1},
        {"-2147483648", prefix + "-2147483648\r\n", kMin},
        {"$FFFFFFFE", prefix + "$FFFFFFFE\r\n", -2},
        {"quoted", prefix + "\"9\"\r\n", 9},
        {"unmatched quote", prefix + "\"9\r\n", -1},
        {"single quotes", prefix + "'9'\r\n", 9},
        {"blank inside single quotes", prefix + "' 9'\r\n", 9},
        {"quotes of two kinds do not match", prefix + "'9\"\r\n", -1},
        {"blank behind the number, inside quotes", prefix + "\"9 \"\r\n", -1},
        {"section Test.sma", "[Test.sma]\r\nAge=7\r\n", 7},
        {"section TEST.SMA, key age", "[TEST.SMA]\r\nage=7\r\n", 7},
        {"key AGE", "[test.sma]\r\nAGE=7\r\n", 7},
        {"commented entry", "[test.sma]\r\n ;Age=5\r\nAge=6\r\n", 6},
        {"commented section line", "[a]\r\n;[test.sma]\r\nAge=5\r\n", -1},
        {"text behind the value is part of it", prefix + "5 ; note\r\n", -1},
        {"'#' starts no comment, it is part of the key", "[test.sma]\r\n#Age=5\r\nAge=6\r\n", 6},
        {"blanks around names", "  [  test.sma  ]  \r\n\t Age \t=\t 8 \t\r\n", 8},
        {"a blank inside the key", "[test.sma]\r\nA ge=5\r\n", -1},
        {"a blank inside the section name", "[test. sma]\r\nAge=5\r\n", -1},
        {"duplicate sections: the first counts", "[test.sma]\r\nAge=1\r\n[TEST.sma]\r\nAge=2\r\n",
         1},
        {"duplicate sections: the first has no Age", "[test.sma]\r\nX=1\r\n[test.sma]\r\nAge=2\r\n",
         -1},
        {"duplicate sections in other Cyrillic cases: the first has no Age",
         "[\xEF\xF0\xE8.sma]\r\nX=1\r\n[\xCF\xD0\xC8.sma]\r\nAge=2\r\n", -1, "при.sma"},
        {"duplicate keys", prefix + "1\r\nAge=2\r\n", 1},
        {"key without '=' reads as missing and hides a later entry",
         "[test.sma]\r\nAge\r\nAge=3\r\n", -1},
        {"a line that only starts with the key names another", "[test.sma]\r\nAge 5\r\nAge=3\r\n",
         3},
        {"entry before any section", "Age=5\r\n[test.sma]\r\n", -1},
        {"LF line ends, no final one", "[x]\nAge=1\n[test.sma]\nAge=16", 16},
        {"lone CR line ends", "[x]\rAge=1\r[test.sma]\rAge=15\r", 15},
        {"Cyrillic section in the other case", "[\xCF\xD0\xC8\xC2\xC5\xD2.sma]\r\nAge=11\r\n", 11,
         "привет.sma"},
        {"Cyrillic Yo in the other case", "[\xA8\xC6.sma]\r\nAge=12\r\n", 12, "ёж.sma"},
        {"Ukrainian letters in the other case", "[\xAF\xB2.sma]\r\nAge=13\r\n", 13, "їі.sma"},
        {"'@' is not the capital of '`'", "[a@.sma]\r\nAge=14\r\n", -1, "a`.sma"},
        {"different Cyrillic letters", "[\xC0.sma]\r\nAge=14\r\n", -1, "б.sma"},
        {"section name holding ']'", "[a]b.sma]\r\nAge=17\r\n", 17, "a]b.sma"},
        {"binary bytes and NULs before the section", binary + "\r\n" + prefix + "19\r\n", 19},
        {"a NUL ends the value",
         prefix + "1\0"
                  "9\r\n"s,
         1},
        {"no sections", "Age=20\r\njunk\r\n", -1},
        {"a 1 MB line", longLine + "\r\n" + prefix + "21\r\n", 21},
        {"a 1 MB line of '['", std::string(1 << 20, '[') + "\r\n" + prefix + "22\r\n", 22},
        {"a 1 MB section name of ']'", "[" + std::string(1 << 20, ']') + "\r\n" + prefix + "23",
         23},
        {"200000 lines of '['", manyOpenBrackets + prefix + "24\n", 24},
        {"a 1 MB value", prefix + std::string(1 << 20, '1') + "\r\n", -1},
        // Read as through a 2048-character buffer: the text is cut to 2047 characters.
        {"2047 characters", prefix + std::string(2046, '0') + "9\r\n", 9},
        {"2048 characters are cut", prefix + std::string(2046, '0') + "98\r\n", 9},
        {"cut inside quotes", prefix + "\"" + std::string(2040, ' ') + "12345678\"\r\n", 1234567},
    };
    for (const auto& c : cases) {
        // Names the row by its label, for the file itself can be over a megabyte long.
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        if (c.file) {
            writeBytes(recordPath(folder), *c.file);
        }
        // Both ways of reading run on the same bytes, so a rule changed in one of them alone shows
        // up here.
        EXPECT_EQ(GetAgeFromDat(ProgramFolder(folder.folder()), c.plugin), c.age);
        // The file read once for many lookups reads alike.
        EXPECT_EQ(CompileRecords(ProgramFolder(folder.folder())).find(c.plugin).age, c.age);
    }
}

// One folder serves all the plugins and ages, so after a plugin's first store the later ones
// replace an existing record, in a file that already holds others.
TEST(StoreCompileRecord, AgeRoundTrips) {
    const std::int32_t stamp2044 = packDosStamp({2044, 3, 1, 12, 0, 0});
    // Makes sure that the list does contain a real stamp with the sign bit set.
    ASSERT_LT(stamp2044, 0);
    // kMax must stay last: the check after the loops expects it for "test.sma", whose record has
    // by then lived through the stores of the other three plugins.
    const std::int32_t ages[] = {-1, 0, 1, stamp2044, kMin, kMax};
    // The Chinese name cannot be written in Windows-1251 and the last one holds a bracket that
    // could end a section line early, yet both must find their own records.
    const char* plugins[] = {"test.sma", "Привет.sma", "插件.sma", "a]b.sma"};
    test::TempFolder folder;
    for (const char* plugin : plugins) {
        for (const std::int32_t age : ages) {
            SCOPED_TRACE(std::string(plugin) + " " + std::to_string(age));
            EXPECT_TRUE(
                storeCompileRecord(ProgramFolder(folder.folder()), plugin, {age, "00ff", "abcd"})
                    .stored());
            EXPECT_EQ(GetAgeFromDat(ProgramFolder(folder.folder()), plugin), age);
        }
    }
    // Each plugin kept its own record.
    EXPECT_EQ(GetAgeFromDat(ProgramFolder(folder.folder()), "test.sma"), kMax);
    EXPECT_EQ(GetAgeFromDat(ProgramFolder(folder.folder()), "other.sma"), -1);
}

// A new file gets CR LF, while one that uses LF keeps it. "[a]\nx=1" has no final line end, so one
// is added before the new section; otherwise "[b.sma]" would run on in the value of x. Sections
// and keys that exist keep their spelling, and missing keys go to the end of their section, ahead
// of "[b]".
TEST(StoreCompileRecord, WritesDecimalAgeInWindows1251AndKeepsTheRest) {
    const struct {
        std::optional<std::string> before;
        std::string plugin;
        std::int32_t age;
        std::string after;
    } cases[] = {
        {std::nullopt, "Привет.sma", 5,
         "[\xCF\xF0\xE8\xE2\xE5\xF2.sma]\r\nAge=5\r\nDigest=00ff\r\nPlugin=abcd\r\n"},
        {"[TEST.SMA]\r\nage=5\r\n[b]\r\nAge=1\r\n", "test.sma", kMin,
         "[TEST.SMA]\r\nage=-2147483648\r\nDigest=00ff\r\nPlugin=abcd\r\n[b]\r\nAge=1\r\n"},
        {"[a]\nx=1", "b.sma", 0, "[a]\nx=1\n[b.sma]\nAge=0\nDigest=00ff\nPlugin=abcd\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        test::TempFolder folder;
        if (c.before) {
            writeBytes(recordPath(folder), *c.before);
        }
        EXPECT_TRUE(
            storeCompileRecord(ProgramFolder(folder.folder()), c.plugin, {c.age, "00ff", "abcd"})
                .stored());
        // Compares the whole file, which shows changes to neighbouring sections that a lookup
        // would miss.
        EXPECT_EQ(readBytes(recordPath(folder)), asStored(c.after));
    }
}

// Keys already there are changed where they stand, so the order Plugin, Digest, Age survives in
// the last row. In the row before it, the missing two are added after Note, the section's last
// entry.
TEST(StoreCompileRecord, WritesAgeDigestAndPluginInOneSectionAndKeepsTheRest) {
    const struct {
        std::optional<std::string> before;
        std::string after;
    } cases[] = {
        {std::nullopt, "[test.sma]\r\nAge=7\r\nDigest=00ff\r\nPlugin=abcd\r\n"},
        // An older record gains its Digest and Plugin beside the Age; other entries and sections
        // stay.
        {"[a]\r\nAge=1\r\n[TEST.SMA]\r\nage=5\r\nNote=x\r\n",
         "[a]\r\nAge=1\r\n[TEST.SMA]\r\nage=7\r\nNote=x\r\nDigest=00ff\r\nPlugin=abcd\r\n"},
        {"[test.sma]\r\nPlugin=1\r\nDigest=1234\r\nAge=5\r\n",
         "[test.sma]\r\nPlugin=abcd\r\nDigest=00ff\r\nAge=7\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        test::TempFolder folder;
        if (c.before) {
            writeBytes(recordPath(folder), *c.before);
        }
        EXPECT_TRUE(
            storeCompileRecord(ProgramFolder(folder.folder()), "test.sma", {7, "00ff", "abcd"})
                .stored());
        EXPECT_EQ(readBytes(recordPath(folder)), asStored(c.after));
        EXPECT_EQ(GetAgeFromDat(ProgramFolder(folder.folder()), "test.sma"), 7);
        // Asks with another letter case than the one stored, as the snapshot below does too.
        EXPECT_EQ(GetDigestFromDat(ProgramFolder(folder.folder()), "Test.sma"), "00ff");
        const CompileRecord record =
            CompileRecords(ProgramFolder(folder.folder())).find("Test.sma");
        EXPECT_EQ(record.age, 7);
        EXPECT_EQ(record.digest, "00ff");
        EXPECT_EQ(record.plugin, "abcd");
    }
}

// The records as a batch sees them: the file as it was read, and what the batch stored since,
// under any letter case of the name. What another process stores meanwhile is not seen.
TEST(CompileRecords, SeesTheFileAsReadAndItsOwnStores) {
    test::TempFolder folder;
    writeBytes(recordPath(folder), "[old.sma]\r\nAge=5\r\nDigest=1\r\n");
    // The file is read at this point, so the order of the next lines matters: the record of
    // "other.sma" arrives too late to be seen by this object.
    CompileRecords records(ProgramFolder(folder.folder()));
    SetAgeToDat(ProgramFolder(folder.folder()), "other.sma",
                6);  // as another process would store it
    // Updates what the object remembers as well as the file; the lookups below check both.
    EXPECT_TRUE(records.store("New.sma", {8, "2", "3"}).stored());
    const CompileRecord old = records.find("OLD.sma");
    EXPECT_EQ(old.age, 5);
    EXPECT_EQ(old.digest, "1");
    // An entry the section does not have is empty, which differs from an entry with an empty
    // value.
    EXPECT_EQ(old.plugin, std::nullopt);
    // -1 although the file has 6 by now: lookups do not go back to the file.
    EXPECT_EQ(records.find("other.sma").age, -1);
    const CompileRecord stored = records.find("new.SMA");
    EXPECT_EQ(stored.age, 8);
    EXPECT_EQ(stored.plugin, "3");
    // The store went to the file too, beside the other process's record.
    EXPECT_EQ(GetAgeFromDat(ProgramFolder(folder.folder()), "new.sma"), 8);
    // The store has to work from the file as it is at that moment. Writing out the older snapshot
    // would have dropped this record.
    EXPECT_EQ(GetAgeFromDat(ProgramFolder(folder.folder()), "other.sma"), 6);
}

// The first check has no file at all, the second a section without the entry. The Digest of the
// next section must not be taken for the missing one.
TEST(GetDigestFromDat, IsNothingForARecordWithoutOne) {
    test::TempFolder folder;
    EXPECT_EQ(GetDigestFromDat(ProgramFolder(folder.folder()), "test.sma"), std::nullopt);
    writeBytes(recordPath(folder), "[test.sma]\r\nAge=5\r\n[b.sma]\r\nDigest=1\r\n");
    EXPECT_EQ(GetDigestFromDat(ProgramFolder(folder.folder()), "test.sma"), std::nullopt);
    EXPECT_EQ(GetDigestFromDat(ProgramFolder(folder.folder()), "b.sma"), "1");
}

// The failure comes back in the result and is not thrown, so a caller has to look at it.
TEST(StoreCompileRecord, ReportsARecordThatCannotBeWritten) {
    test::TempFolder folder;
    const std::string missing = folder.folder() + "missing" + kPathDelimiter;
    expectUnableToWrite(
        storeErrorOf(storeCompileRecord(ProgramFolder(missing), "test.sma", {1, "00ff", "abcd"})),
        missing + "compile.dat", "No such file or directory");
}

// Changes the current directory for the whole process and puts it back at the end of the scope,
// even when an assertion leaves the test early.
class CurrentDirectory {
public:
    // The old directory is saved in the initialiser list, before the body changes it.
    explicit CurrentDirectory(const std::filesystem::path& folder)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    ~CurrentDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

TEST(CompileRecord, CurrentDirectoryDoesNotMatter) {
    test::TempFolder program;
    test::TempFolder elsewhere;
    writeBytes(recordPath(program), "[test.sma]\r\nAge=1\r\n");
    const std::string decoy = "[test.sma]\r\nAge=2\r\n";
    writeBytes(recordPath(elsewhere), decoy);
    // Declared after the two folders and so destroyed before them: the process has left the
    // directory by the time it is removed, which Windows would refuse for a current directory.
    CurrentDirectory inside(elsewhere.path());
    EXPECT_EQ(GetAgeFromDat(ProgramFolder(program.folder()), "test.sma"), 1);
    SetAgeToDat(ProgramFolder(program.folder()), "test.sma", 3);
    EXPECT_EQ(GetAgeFromDat(ProgramFolder(program.folder()), "test.sma"), 3);
    // A relative path, which leads to the decoy here. It shows that the store did not write into
    // the current directory.
    EXPECT_EQ(readBytes("compile.dat"), decoy);
}

// Such a name cannot be a section: it reads as no record and is not stored, without an error.
TEST(CompileRecord, PluginNameThatWouldBreakLinesIsNotRecorded) {
    const std::string content = "[a]\r\nAge=5\r\n[b.sma]\r\nAge=6\r\n";
    // The s suffix keeps what follows the NUL in "a\0b.sma"; as a C string it would be just "a".
    // Written as it is, "x\r\n[a]" would break its section line in two.
    for (const std::string& plugin : {"a\rb.sma"s, "a\nb.sma"s, "a\0b.sma"s, "x\r\n[a]"s}) {
        SCOPED_TRACE(testing::PrintToString(plugin));
        test::TempFolder folder;
        // Reports success though nothing is written, so callers do not show an error for such a
        // name.
        EXPECT_TRUE(SetAgeToDat(ProgramFolder(folder.folder()), plugin, 1).stored());
        // Not even an empty record file may be made.
        EXPECT_FALSE(std::filesystem::exists(recordPath(folder)));
        writeBytes(recordPath(folder), content);
        EXPECT_EQ(GetAgeFromDat(ProgramFolder(folder.folder()), plugin), -1);
        EXPECT_TRUE(SetAgeToDat(ProgramFolder(folder.folder()), plugin, 1).stored());
        // The same holds when the file exists: its bytes must not change.
        EXPECT_EQ(readBytes(recordPath(folder)), content);
    }
}

TEST(CompileRecord, MissingFolderCannotBeWritten) {
    test::TempFolder folder;
    const std::string missing = folder.folder() + "missing" + kPathDelimiter;
    expectUnableToWrite(storeErrorOf(SetAgeToDat(ProgramFolder(missing), "test.sma", 1)),
                        missing + "compile.dat", "No such file or directory");
    // The store reports the missing folder and does not create it.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(CompileRecord, ReadOnlyFolderOrFileCannotBeWritten) {
    // Asked before anything is set up, because the stores below would succeed for a user whom
    // permissions do not bind.
    if (!permissionsBindUs()) {
        GTEST_SKIP() << "root writes regardless of permissions";
    }
    const std::string content = "[test.sma]\r\nAge=5\r\n";
    if (kReadOnlyFolderKeepsFilesOut) {
        test::TempFolder folder;
        writeBytes(recordPath(folder), content);
        // Only the folder is made read-only, not the file in it. The execute bit stays, since
        // without it the file could not be reached and the reading below would fail as well.
        std::filesystem::permissions(
            folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        expectUnableToWrite(
            storeErrorOf(SetAgeToDat(ProgramFolder(folder.folder()), "test.sma", 1)),
            recordPath(folder), "Permission denied");
        EXPECT_EQ(readBytes(recordPath(folder)), content);
    }
    {
        test::TempFolder folder;
        writeBytes(recordPath(folder), content);
        // Now the folder is writable and the file is not. On POSIX systems a file can be replaced
        // by renaming another over it whatever its own permissions are, so this holds the store to
        // respecting them.
        std::filesystem::permissions(recordPath(folder), std::filesystem::perms::owner_read);
        expectUnableToWrite(
            storeErrorOf(SetAgeToDat(ProgramFolder(folder.folder()), "test.sma", 1)),
            recordPath(folder), "Permission denied");
        EXPECT_EQ(readBytes(recordPath(folder)), content);
    }
}

TEST(CompileRecord, StoreThatStopsMidWriteLeavesTheOldRecord) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no per-process file size limit to make a write stop short";
#else
    test::TempFolder folder;
    const std::string content = "[other.sma]\r\nAge=1\r\n[test.sma]\r\nAge=5\r\n";
    writeBytes(recordPath(folder), content);
    std::string error;
    {
        // The content is 39 bytes long, so a rewrite of the whole file is stopped after 16. The
        // block ends before the expectations, because the limit would also hit test output that
        // goes to a file.
        FileSizeLimit limit(16);
        error = storeErrorOf(SetAgeToDat(ProgramFolder(folder.folder()), "test.sma", 6));
    }
    expectUnableToWrite(error, recordPath(folder), "File too large");
    EXPECT_EQ(readBytes(recordPath(folder)), content);
    // The old record must still be readable, not merely present as bytes.
    EXPECT_EQ(GetAgeFromDat(ProgramFolder(folder.folder()), "test.sma"), 5);
    // Nothing half written is left beside it either.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    // The lock file may stay after a store, but a temporary file under any other name would fail
    // the comparison.
    EXPECT_EQ(names, (std::vector<std::string>{"compile.dat", "compile.dat.lock"}));
#endif
}

}  // namespace
}  // namespace brassmill
