/*
 * Exercises storing and reading INI entries through real files in temporary folders. Every store
 * case begins with given bytes or no file, sets Age to 7 and is judged by the bytes on disk, where
 * the platform keeps them, and by reading the value back. The other tests read values, offer
 * entries that must be refused, and put a folder at the path. A store reports success as
 * std::nullopt, while a read gives std::nullopt when it finds no value, so the same comparison
 * means opposite things.
 */
#include "compile/profile_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "test_files.h"

namespace brassmill {
namespace {

using test::readBytes;
using test::writeBytes;

using namespace std::string_literals;

#ifdef _WIN32
// The system's profile service writes the file in its own form (line ends, blank lines), so
// only what the file means is the same; our own layer keeps every other byte.
constexpr bool kStoreKeepsOtherBytes = false;
#else
// Decides only the byte comparison in StoreChangesOnlyTheEntry; the value is read back on either
// platform. The refusal test compares bytes without asking it, since no rewrite is expected there.
constexpr bool kStoreKeepsOtherBytes = true;
#endif

// The whole file after a store, byte for byte: nothing but the one entry may change.
struct StoreCase {
    const char* what;
    // An empty string makes a file of zero bytes, a different start from no file, though both end
    // as the same text.
    std::optional<std::string> before;  // nothing: no file
    std::string section;
    std::string after;
};

TEST(ProfileFile, StoreChangesOnlyTheEntry) {
    // The file holds Windows-1251 bytes in upper case, while the case asks for the section in
    // lower case as UTF-8 text, so a match takes a change of encoding and case folding beyond
    // ASCII.
    const std::string cyrillicUpper = "\xCF\xD0\xC8\xC2\xC5\xD2";  // ПРИВЕТ in Windows-1251
    // The s suffix in the last case keeps the text after a NUL: without it a literal that starts
    // with \0 would become an empty string. The \x01 before [test.sma] there makes that line no
    // section line, so a new section is added at the end.
    const std::vector<StoreCase> cases = {
        {"new file", std::nullopt, "test.sma", "[test.sma]\r\nAge=7\r\n"},
        {"empty file", "", "test.sma", "[test.sma]\r\nAge=7\r\n"},
        {"replace: key keeps its spelling, other lines and sections untouched",
         "; head\r\n[other]\r\nAge=1\r\n[TEST.SMA]\r\n  aGe = 5 \r\nnext=2\r\n", "test.sma",
         "; head\r\n[other]\r\nAge=1\r\n[TEST.SMA]\r\naGe=7\r\nnext=2\r\n"},
        {"replace keeps that line's own line end", "[test.sma]\nAge=1\r\nx=2\n", "test.sma",
         "[test.sma]\nAge=7\r\nx=2\n"},
        {"add entry after the last non-blank line of the section",
         "[test.sma]\r\nx=1\r\n; note\r\n\r\n[b]\r\ny=2\r\n", "test.sma",
         "[test.sma]\r\nx=1\r\n; note\r\nAge=7\r\n\r\n[b]\r\ny=2\r\n"},
        {"add entry under a bare section line", "[test.sma]\r\n\r\n[b]\r\n", "test.sma",
         "[test.sma]\r\nAge=7\r\n\r\n[b]\r\n"},
        {"add entry to a last section without final line end", "[test.sma]\r\nx=1", "test.sma",
         "[test.sma]\r\nx=1\r\nAge=7\r\n"},
        {"add entry to a section line at the very end", "[a]\r\n[test.sma]", "test.sma",
         "[a]\r\n[test.sma]\r\nAge=7\r\n"},
        {"add section", "[a]\r\nx=1\r\n", "test.sma", "[a]\r\nx=1\r\n[test.sma]\r\nAge=7\r\n"},
        {"add section to a file without final line end", "[a]\r\nx=1", "test.sma",
         "[a]\r\nx=1\r\n[test.sma]\r\nAge=7\r\n"},
        {"LF file: replace", "[a]\nx=1\n[test.sma]\nAge=1\n", "test.sma",
         "[a]\nx=1\n[test.sma]\nAge=7\n"},
        {"LF file: add entry", "[test.sma]\nx=1\n\n[b]\n", "test.sma",
         "[test.sma]\nx=1\nAge=7\n\n[b]\n"},
        {"LF file: add section", "[a]\nx=1\n", "test.sma", "[a]\nx=1\n[test.sma]\nAge=7\n"},
        {"lone CR file: add section", "[a]\rx=1", "test.sma", "[a]\rx=1\r[test.sma]\rAge=7\r"},
        // A lone CR put before the blank LF line would join it into one CR LF.
        {"inserted line takes the line end of the line above", "[a]\rx=1\r[test.sma]\ny=1\n\n",
         "test.sma", "[a]\rx=1\r[test.sma]\ny=1\nAge=7\n\n"},
        {"duplicate sections: the first is written", "[test.sma]\r\nx=1\r\n[Test.sma]\r\nAge=2\r\n",
         "test.sma", "[test.sma]\r\nx=1\r\nAge=7\r\n[Test.sma]\r\nAge=2\r\n"},
        {"duplicate keys: the first is written", "[test.sma]\r\nAge=1\r\nAGE=2\r\n", "test.sma",
         "[test.sma]\r\nAge=7\r\nAGE=2\r\n"},
        {"an entry before any section belongs to none", "Age=1\r\n", "test.sma",
         "Age=1\r\n[test.sma]\r\nAge=7\r\n"},
        {"a key without '=' gets the value", "[test.sma]\r\n Age \r\nx=1\r\n", "test.sma",
         "[test.sma]\r\nAge=7\r\nx=1\r\n"},
        {"a commented entry is no entry", "[test.sma]\r\n  ;Age=1\r\n", "test.sma",
         "[test.sma]\r\n  ;Age=1\r\nAge=7\r\n"},
        {"blanks around the section name", " \t[ test.sma ]\t\r\nAge=1\r\n", "test.sma",
         " \t[ test.sma ]\t\r\nAge=7\r\n"},
        {"section name holding ']'", "[a]b]\r\nAge=1\r\n", "a]b", "[a]b]\r\nAge=7\r\n"},
        {"new section holding ']'", std::nullopt, "a]b", "[a]b]\r\nAge=7\r\n"},
        {"Cyrillic section in the other case", "[" + cyrillicUpper + "]\r\nAge=1\r\n", "привет",
         "[" + cyrillicUpper + "]\r\nAge=7\r\n"},
        {"binary bytes and NULs elsewhere are kept", "\0\xFF junk\r\n\x01[test.sma]\r\n"s,
         "test.sma", "\0\xFF junk\r\n\x01[test.sma]\r\n[test.sma]\r\nAge=7\r\n"s},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, or a case without a file would find the one left by the case
        // before.
        test::TempFolder folder;
        const std::string path = folder.file("compile.dat");
        if (c.before) {
            writeBytes(path, *c.before);
        }
        ASSERT_EQ(storeProfileEntries(path, c.section, {{"Age", "7"}}), std::nullopt);
        if (kStoreKeepsOtherBytes) {
            EXPECT_EQ(readBytes(path), c.after);
        }
        // Also shows that reading picks the same duplicate as storing: with Age=7 above AGE=2 it
        // has to give 7.
        EXPECT_EQ(readProfileString(path, c.section, "Age"), "7");
    }
}

// The value as read: quotes and surrounding blanks go, everything inside stays up to a NUL.
TEST(ProfileFile, ReadsValueText) {
    // Blanks outside go first, then one pair of quotes if both ends match: "'a'" keeps its inner
    // quotes and 'a" keeps both. An empty value is still a value, but a key without '=' reads as
    // missing.
    const struct {
        std::string line;
        std::optional<std::string> value;
    } cases[] = {
        {"Age=", ""},
        {"Age=\"\"", ""},
        {"Age= \" a b \" ", " a b "},
        {"Age=\"a", "\"a"},
        {"Age=a\"", "a\""},
        {"Age=\"", "\""},
        {"Age='a'", "a"},
        {"Age= ' a b ' ", " a b "},
        {"Age='a\"", "'a\""},
        {"Age=\"'a'\"", "'a'"},
        {"Age=1\0 2"s, "1"},
        {"Age", std::nullopt},
        {"Age=a=b", "a=b"},
        {"Age=x ; not a comment", "x ; not a comment"},
        {"Other=1", std::nullopt},
    };
    test::TempFolder folder;
    const std::string path = folder.file("profile.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        writeBytes(path, "[s]\r\n" + c.line + "\r\n");
        EXPECT_EQ(readProfileString(path, "s", "Age"), c.value);
    }
    EXPECT_EQ(readProfileString(folder.file("missing.ini"), "s", "Age"), std::nullopt);
}

// A name or value that would start a new line, or a key that would read back as something
// else, is refused and the file stays as it was.
TEST(ProfileFile, RefusesTextThatWouldBreakTheFile) {
    // Each row spoils one field and leaves the other two valid, so a refusal can be laid to that
    // field. Key Age=x with value 1 would give the line Age=x=1, which reads as Age with the value
    // x=1. In 1\0002 the octal escape takes three digits, so the text is 1, NUL, 2.
    const struct {
        std::string section;
        std::string key;
        std::string value;
    } cases[] = {
        {"a\rb", "Age", "1"},    {"a\nb", "Age", "1"}, {"a\0b"s, "Age", "1"}, {"s", "A\rge", "1"},
        {"s", "A\nge", "1"},     {"s", "A\0ge"s, "1"}, {"s", "Age", "1\r2"},  {"s", "Age", "1\n2"},
        {"s", "Age", "1\0002"s}, {"s", "Age=x", "1"},  {"s", ";Age", "1"},    {"s", "[Age]", "1"},
    };
    test::TempFolder folder;
    const std::string existing = folder.file("existing.ini");
    const std::string missing = folder.file("missing.ini");
    const std::string content = "[s]\r\nAge=5\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.section + "|" + c.key + "|" + c.value));
        writeBytes(existing, content);
        EXPECT_NE(storeProfileEntries(existing, c.section, {{c.key, c.value}}), std::nullopt);
        EXPECT_EQ(readBytes(existing), content);
        EXPECT_NE(storeProfileEntries(missing, c.section, {{c.key, c.value}}), std::nullopt);
        // Fails if the store creates the file before it refuses the entry.
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
}

TEST(ProfileFile, FolderAtThePathIsNeitherReadNorReplaced) {
    test::TempFolder folder;
    const std::string path = folder.file("compile.dat");
    // A folder reads like a missing file, but a store must report failure and leave the folder in
    // place, not swap a file in for it.
    std::filesystem::create_directory(path);
    EXPECT_EQ(readProfileString(path, "s", "Age"), std::nullopt);
    EXPECT_NE(storeProfileEntries(path, "s", {{"Age", "1"}}), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
}  // namespace brassmill
