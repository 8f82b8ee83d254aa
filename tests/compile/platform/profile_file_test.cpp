#include "compile/platform/profile_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/record_entries.h"
#include "tests/support/test_files.h"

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
constexpr bool kStoreKeepsOtherBytes = true;
#endif

const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf16Mark = "\xFF\xFE";

// Files as the system's profile service reads them: ANSI text in Windows-1251, and Unicode text
// behind a UTF-8 or UTF-16LE byte-order mark. A store keeps the file's encoding and mark and,
// on POSIX, every other byte.
TEST(ProfileFile, ReadsAndStoresInTheFilesOwnEncoding) {
    const struct {
        const char* what;
        std::string before;
        std::string section;
        std::optional<std::string> age;  // as read before the store
        std::string after;               // after storing Age=7 in the section
    } cases[] = {
        {"ANSI, Windows-1251 section", "[\xCF\xF0\xE8\xE2\xE5\xF2.sma]\r\nAge=1\r\n", "Привет.sma",
         "1", "[\xCF\xF0\xE8\xE2\xE5\xF2.sma]\r\nAge=7\r\n"},
        {"UTF-8 mark: the first section counts",
         kUtf8Mark + "[test.sma]\r\nAge=1\r\n[b]\r\nx=2\r\n", "test.sma", "1",
         kUtf8Mark + "[test.sma]\r\nAge=7\r\n[b]\r\nx=2\r\n"},
        {"UTF-8 mark, Cyrillic section", kUtf8Mark + "[Привет.sma]\r\nAge=1\r\n", "Привет.sma", "1",
         kUtf8Mark + "[Привет.sma]\r\nAge=7\r\n"},
        {"UTF-8 mark, new section in UTF-8", kUtf8Mark + "[a]\r\nx=1\r\n", "Ёж.sma", std::nullopt,
         kUtf8Mark + "[a]\r\nx=1\r\n[Ёж.sma]\r\nAge=7\r\n"},
        {"UTF-16LE mark",
         kUtf16Mark + brassmill::test::utf16Le(u"[test.sma]\r\nAge=1\r\n[b]\r\nx=2\r\n"),
         "test.sma", "1",
         kUtf16Mark + brassmill::test::utf16Le(u"[test.sma]\r\nAge=7\r\n[b]\r\nx=2\r\n")},
        {"UTF-16LE mark, new Cyrillic section",
         kUtf16Mark + brassmill::test::utf16Le(u"[a]\r\nx=1\r\n"), "Привет.sma", std::nullopt,
         kUtf16Mark + brassmill::test::utf16Le(u"[a]\r\nx=1\r\n[Привет.sma]\r\nAge=7\r\n")},
        // A Linux file name may hold any bytes: ones that are no UTF-8 are taken for
        // Windows-1251 text, and read back alike.
        {"UTF-16LE mark, a name that is no UTF-8",
         kUtf16Mark + brassmill::test::utf16Le(u"[a]\r\n"), "\xCF\xF0\xE8.sma", std::nullopt,
         kUtf16Mark + brassmill::test::utf16Le(u"[a]\r\n[При.sma]\r\nAge=7\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        const std::string path = folder.file("compile.dat");
        writeBytes(path, c.before);
        EXPECT_EQ(readProfileString(path, c.section, "Age"), c.age);
        const ProfileSnapshot before(path);
        EXPECT_EQ(before.value(c.section, "Age"), c.age);
        ASSERT_EQ(storeProfileEntries(path, c.section, {{"Age", "7"}}), std::nullopt);
        EXPECT_EQ(before.value(c.section, "Age"), c.age) << "a snapshot stays as it was read";
        EXPECT_EQ(ProfileSnapshot(path).value(c.section, "Age"), "7");
        const std::string after = readBytes(path).value_or("");
        if (kStoreKeepsOtherBytes) {
            EXPECT_EQ(after, c.after);
        } else {
            EXPECT_EQ(after.substr(0, 2), c.after.substr(0, 2)) << "the encoding's mark";
        }
        EXPECT_EQ(readProfileString(path, c.section, "Age"), "7");
    }
}

#ifndef _WIN32
// What the system's service would change in a Unicode file (its own line ends) stays as it was:
// characters beyond the 16-bit range, a lone surrogate, a byte cut off at the end.
TEST(ProfileFile, KeepsEveryOtherByteOfAUtf16File) {
    test::TempFolder folder;
    const std::string path = folder.file("compile.dat");
    const std::string head =
        kUtf16Mark + brassmill::test::utf16Le(u"; \U0001F600 \xD800 x\n[a]\rx=1\r\n");
    writeBytes(path, head + "Z");
    ASSERT_EQ(storeProfileEntries(path, "t.sma", {{"Age", "7"}}), std::nullopt);
    EXPECT_EQ(readBytes(path), head + brassmill::test::utf16Le(u"[t.sma]\nAge=7\n") + "Z");
}
#endif

// A name or value that would start a new line is refused and the file stays as it was.
TEST(ProfileFile, RefusedStoreLeavesTheFile) {
    test::TempFolder folder;
    const std::string existing = folder.file("existing.ini");
    const std::string missing = folder.file("missing.ini");
    const std::string content = "[s]\r\nAge=5\r\n";
    writeBytes(existing, content);
    EXPECT_NE(storeProfileEntries(existing, "s", {{"Age", "1\r\n[x]"}}), std::nullopt);
    EXPECT_EQ(readBytes(existing), content);
    EXPECT_NE(storeProfileEntries(missing, "s\n", {{"Age", "1"}}), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(ProfileFile, FolderAtThePathIsNeitherReadNorReplaced) {
    test::TempFolder folder;
    const std::string path = folder.file("compile.dat");
    std::filesystem::create_directory(path);
    EXPECT_EQ(readProfileString(path, "s", "Age"), std::nullopt);
    EXPECT_NE(storeProfileEntries(path, "s", {{"Age", "1"}}), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

// Threads of one process take the lock as other processes do: no store is lost.
TEST(ProfileFile, ConcurrentStoresLoseNothing) {
    test::TempFolder folder;
    const std::string path = folder.file("compile.dat");
    constexpr int kWriters = 4;
    constexpr int kStores = 25;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.emplace_back([&, writer] {
            for (int store = 0; store < kStores; ++store) {
                const std::string section = std::to_string(writer) + "-" + std::to_string(store);
                storeProfileEntries(path, section, {{"Age", std::to_string(store)}});
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    int found = 0;
    for (int writer = 0; writer < kWriters; ++writer) {
        for (int store = 0; store < kStores; ++store) {
            const std::string section = std::to_string(writer) + "-" + std::to_string(store);
            found += readProfileString(path, section, "Age") == std::to_string(store) ? 1 : 0;
        }
    }
    EXPECT_EQ(found, kWriters * kStores);
}

}  // namespace
}  // namespace brassmill
