// The INI text engine, one table of cases for reading and one for storing. On Windows every case
// is also put to the system's own profile service, which must read the same values from the
// same text and from the engine's text after a store.
#include "compile/text/profile_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

#ifdef _WIN32
#include "compile/platform/wide_text_win32.h"
#endif

namespace brassmill {
namespace {

using namespace std::string_literals;

#ifdef _WIN32
// What the system's service reads for the key in the section of a file holding the text.
std::optional<std::string> systemValue(const std::string& text, const std::string& section,
                                       const std::string& key) {
    test::TempFolder folder;
    const std::string path = folder.file("profile.ini");
    test::writeBytes(path, text);
    constexpr wchar_t kMissing[] = L"\n?";
    wchar_t buffer[2048];
    const DWORD length =
        GetPrivateProfileStringW(widen(section, 1251)->c_str(), widen(key, 1251)->c_str(), kMissing,
                                 buffer, 2048, widen(path)->c_str());
    const std::wstring_view value(buffer, length);
    if (value == kMissing) {
        return std::nullopt;
    }
    return narrow(value, 1251);
}
#endif

// The value as read: quotes and surrounding blanks go, everything inside stays up to a NUL.
TEST(ProfileText, ReadsValues) {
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
        {"  aGe  = 5 ", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        const std::string text = "[s]\r\n" + c.line + "\r\n";
        EXPECT_EQ(profileValue(text, "s", "Age", ProfileTextForm::Windows1251), c.value);
#ifdef _WIN32
        EXPECT_EQ(systemValue(text, "s", "Age"), c.value) << "the system's service";
#endif
    }
}

// The whole text after a store, byte for byte: nothing but the one entry may change.
TEST(ProfileText, StoreChangesOnlyTheEntry) {
    const std::string cyrillicUpper = "\xCF\xD0\xC8\xC2\xC5\xD2";  // ПРИВЕТ
    const std::string cyrillicLower = "\xEF\xF0\xE8\xE2\xE5\xF2";  // привет
    const struct {
        const char* what;
        std::string before;
        std::string section;
        std::string after;
    } cases[] = {
        {"empty text", "", "test.sma", "[test.sma]\r\nAge=7\r\n"},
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
        {"add section to a text without final line end", "[a]\r\nx=1", "test.sma",
         "[a]\r\nx=1\r\n[test.sma]\r\nAge=7\r\n"},
        {"LF text: replace", "[a]\nx=1\n[test.sma]\nAge=1\n", "test.sma",
         "[a]\nx=1\n[test.sma]\nAge=7\n"},
        {"LF text: add entry", "[test.sma]\nx=1\n\n[b]\n", "test.sma",
         "[test.sma]\nx=1\nAge=7\n\n[b]\n"},
        {"LF text: add section", "[a]\nx=1\n", "test.sma", "[a]\nx=1\n[test.sma]\nAge=7\n"},
        {"lone CR text: add section", "[a]\rx=1", "test.sma", "[a]\rx=1\r[test.sma]\rAge=7\r"},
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
        {"new section holding ']'", "", "a]b", "[a]b]\r\nAge=7\r\n"},
        {"Cyrillic section in the other case", "[" + cyrillicUpper + "]\r\nAge=1\r\n",
         cyrillicLower, "[" + cyrillicUpper + "]\r\nAge=7\r\n"},
        {"binary bytes and NULs elsewhere are kept", "\0\xFF junk\r\n\x01[test.sma]\r\n"s,
         "test.sma", "\0\xFF junk\r\n\x01[test.sma]\r\n[test.sma]\r\nAge=7\r\n"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto after =
            withProfileEntries(c.before, c.section, {{"Age", "7"}}, ProfileTextForm::Windows1251);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(*after, c.after);
        EXPECT_EQ(profileValue(*after, c.section, "Age", ProfileTextForm::Windows1251), "7");
#ifdef _WIN32
        // Wine's service folds the case of ASCII letters only, so the Cyrillic case is ours.
        if (c.section != cyrillicLower) {
            EXPECT_EQ(systemValue(*after, c.section, "Age"), "7") << "the system's service";
        }
#endif
    }
}

// Both entries of one store land in the section, the second beside the first.
TEST(ProfileText, StoresSeveralEntriesAtOnce) {
    const auto after =
        withProfileEntries("[a]\r\nx=1\r\n[t.sma]\r\nAge=1\r\n[b]\r\n", "T.SMA",
                           {{"Age", "5"}, {"Digest", "ab"}}, ProfileTextForm::Windows1251);
    EXPECT_EQ(after, "[a]\r\nx=1\r\n[t.sma]\r\nAge=5\r\nDigest=ab\r\n[b]\r\n");
}

// In a Unicode text the letters of any case of Cyrillic compare as the same; bytes that are
// no UTF-8 compare as themselves.
TEST(ProfileText, ComparesNamesOfUnicodeTextWithoutRegardToCase) {
    const struct {
        std::string fileName;
        std::string asked;
        bool same;
    } cases[] = {
        {"ПРИВЕТ.SMA", "привет.sma", true}, {"ЁЖИК Ґ Ї", "ёжик ґ ї", true},
        {"ПРИВЕТ", "привед", false},        {"a\xFF", "A\xFF", true},
        {"a\xFF", "a\xFE", false},          {"日本", "日本", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName + " / " + c.asked);
        const std::string text = "[" + c.fileName + "]\nAge=3\n";
        const auto value = profileValue(text, c.asked, "age", ProfileTextForm::Utf8);
        EXPECT_EQ(value, c.same ? std::optional<std::string>("3") : std::nullopt);
    }
}

// A name or value that would start a new line, or a key that would read back as something
// else, is refused.
TEST(ProfileText, RefusesTextThatWouldBreakTheFile) {
    const struct {
        std::string section;
        std::string key;
        std::string value;
    } cases[] = {
        {"a\rb", "Age", "1"},    {"a\nb", "Age", "1"}, {"a\0b"s, "Age", "1"}, {"s", "A\rge", "1"},
        {"s", "A\nge", "1"},     {"s", "A\0ge"s, "1"}, {"s", "Age", "1\r2"},  {"s", "Age", "1\n2"},
        {"s", "Age", "1\0002"s}, {"s", "Age=x", "1"},  {"s", ";Age", "1"},    {"s", "[Age]", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.section + "|" + c.key + "|" + c.value));
        EXPECT_FALSE(isStorableEntry(c.section, c.key, c.value));
        EXPECT_EQ(
            withProfileEntries("[s]\r\nAge=5\r\n", c.section, {{"Age", "1"}, {c.key, c.value}},
                               ProfileTextForm::Windows1251),
            std::nullopt);
    }
}

}  // namespace
}  // namespace brassmill
