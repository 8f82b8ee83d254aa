#include <gtest/gtest.h>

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
    EXPECT_EQ(encodeWindows1251Lossy(text), allBytes);
}

TEST(Windows1251, MapsTheCyrillicLettersAndSigns) {
    // "Время" and "Ёё№€" in UTF-8 and in Windows-1251.
    EXPECT_EQ(decodeWindows1251("\xC2\xF0\xE5\xEC\xFF"), "Время");
    EXPECT_EQ(decodeWindows1251("\xA8\xB8\xB9\x88"), "Ёё№€");
    EXPECT_EQ(encodeWindows1251("Время компиляции: 3 sec"),
              "\xC2\xF0\xE5\xEC\xFF \xEA\xEE\xEC\xEF\xE8\xEB\xFF\xF6\xE8\xE8: 3 sec");
}

TEST(Windows1251, TellsWhatItCannotHold) {
    const struct {
        std::string utf8;
        std::string lossy;
    } cases[] = {
        {"日本.sma", "??.sma"},  // characters outside the code page
        {"a\xD0", "a?"},         // cut short
        {"\xC0\xAF!",
         "?"
         "?!"},                        // overlong form of '/'
        {"\xED\xA0\x80x", "???x"},     // a surrogate
        {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(encodeWindows1251(c.utf8).has_value()) << c.utf8;
        EXPECT_EQ(encodeWindows1251Lossy(c.utf8), c.lossy) << c.utf8;
        EXPECT_EQ(encodeWindows1251OrKeep(c.utf8), c.utf8) << "kept as it is";
    }
    EXPECT_EQ(encodeWindows1251OrKeep("Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
}

}  // namespace
}  // namespace brassmill
