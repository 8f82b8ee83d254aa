#include <gtest/gtest.h>

#include "compile/compile_log.h"
#include "compile/windows_1251.h"

namespace brassmill {
namespace {

TEST(Windows1251, EveryByteDecodesAndComesBackUnchanged) {
    std::string allBytes;
    for (int b = 0; b < 256; ++b) {
        allBytes += static_cast<char>(b);
    }
    const std::string text = decodeWindows1251(allBytes);
    EXPECT_EQ(encodeWindows1251(text), allBytes);
}

TEST(Windows1251, MapsTheCyrillicLettersAndSigns) {
    // "Время" and "Ёё№€" in UTF-8 and in Windows-1251.
    EXPECT_EQ(decodeWindows1251("\xC2\xF0\xE5\xEC\xFF"), "Время");
    EXPECT_EQ(decodeWindows1251("\xA8\xB8\xB9\x88"), "Ёё№€");
    EXPECT_EQ(encodeWindows1251("Время компиляции: 3 sec"),
              "\xC2\xF0\xE5\xEC\xFF \xEA\xEE\xEC\xEF\xE8\xEB\xFF\xF6\xE8\xE8: 3 sec");
}

TEST(Windows1251, TellsWhatItCannotHold) {
    const std::string cases[] = {
        "日本.sma",          // characters outside the code page
        "a\xD0",             // cut short
        "\xC0\xAF!",         // overlong form of '/'
        "\xED\xA0\x80x",     // a surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
    };
    for (const std::string& utf8 : cases) {
        EXPECT_FALSE(encodeWindows1251(utf8).has_value()) << utf8;
        EXPECT_EQ(encodeWindows1251OrKeep(utf8), utf8) << "kept as it is";
    }
    EXPECT_EQ(encodeWindows1251OrKeep("Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
}

TEST(ConsoleText, IsUtf8WhenValidAndNotAsciiElseWindows1251) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "Привет"},  // UTF-8
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},                          // Windows-1251
        {"\xE6\x97\xA5 \xE2\x9C\x93", "日 ✓"},
        // One stray byte makes the whole line Windows-1251, and every byte comes back.
        {"\xD0\x9F \xCF", "\xD0\xA0\xD1\x9F \xD0\x9F"},
        {"x\xFF\x98", "x\xD1\x8F\xC2\x98"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUtf8OrWindows1251(c.bytes), c.text) << c.bytes;
    }
}

TEST(CompileLogFile, IsWindows1251WhenEverythingFitsElseUtf8WithAMark) {
    EXPECT_EQ(compileLogFileBytes({"Время: 0 sec", "", "// x"}),
              "\xC2\xF0\xE5\xEC\xFF: 0 sec\r\n\r\n// x\r\n");
    EXPECT_EQ(
        compileLogFileBytes({"Время", "// 日本"}),
        "\xEF\xBB\xBF\xD0\x92\xD1\x80\xD0\xB5\xD0\xBC\xD1\x8F\r\n// \xE6\x97\xA5\xE6\x9C\xAC\r\n");
    EXPECT_EQ(compileLogFileBytes({}), "");
}

}  // namespace
}  // namespace brassmill
