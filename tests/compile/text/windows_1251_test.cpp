#include <gtest/gtest.h>

#include "compile/text/windows_1251.h"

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
        // A stray byte beside one two-byte character: the line stays Windows-1251, and every
        // byte comes back.
        {"\xD0\x9F \xCF", "\xD0\xA0\xD1\x9F \xD0\x9F"},
        {"x\xFF\x98", "x\xD1\x8F\xC2\x98"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUtf8OrWindows1251(c.bytes), c.text) << c.bytes;
    }
}

// The compiler prints a path in the system's code page and the source's text as its bytes: one
// line may hold both encodings. Each piece reads as it was written; a line wholly in one encoding
// reads as before, also when Windows-1251 text happens to hold a valid two-byte UTF-8 character.
TEST(ConsoleText, ReadsEachPieceOfAMixedLineInItsOwnEncoding) {
    const auto cp1251 = [](const std::string& utf8) { return encodeWindows1251(utf8).value(); };
    const std::string message = ".sma(2) : fatal error 111: user error: ";
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"Windows: a path in the ANSI code page, a UTF-8 source",
         cp1251("C:\\Users\\Иван\\плагин") + message + "Устаревшая функция",
         "C:\\Users\\Иван\\плагин" + message + "Устаревшая функция"},
        {"Linux: a UTF-8 path, a Windows-1251 source",
         "/home/иван/плагин" + message + cp1251("Устаревшая функция"),
         "/home/иван/плагин" + message + "Устаревшая функция"},
        {"a one-letter UTF-8 word goes with the UTF-8 beside it",
         cp1251("C:\\Иван\\x") + message + "см. в документации",
         "C:\\Иван\\x" + message + "см. в документации"},
        {"a Windows-1251 word that is also one UTF-8 character goes with the Windows-1251",
         "/home/иван/x" + message + cp1251("Ці функції застаріли"),
         "/home/иван/x" + message + "Ці функції застаріли"},
        {"three-byte UTF-8 characters beside Windows-1251",
         cp1251("C:\\Иван\\x") + message + "日本語 ✓", "C:\\Иван\\x" + message + "日本語 ✓"},
        {"Windows-1251 with valid UTF-8 pairs by chance stays Windows-1251",
         cp1251("«ПРИВЕТ» Ці Т» функції"), "«ПРИВЕТ» Ці Т» функції"},
        {"UTF-8 beside bytes that are neither, which still come back",
         "\xD0\x9F\xD1\x80 \xCF x\xFF\x98", "Пр П x\xD1\x8F\xC2\x98"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUtf8OrWindows1251(c.bytes), c.text) << c.what;
    }
}

TEST(Windows1251, TellsWhetherATextFits) {
    EXPECT_TRUE(fitsWindows1251(""));
    EXPECT_TRUE(fitsWindows1251("Время: 0 sec №1 €"));
    EXPECT_FALSE(fitsWindows1251("// 日本"));
    EXPECT_FALSE(fitsWindows1251("a\xD0"));  // not UTF-8 at all
}

}  // namespace
}  // namespace brassmill
