#include <gtest/gtest.h>

#include "compile/run/compile_log.h"
#include "compile/text/windows_1251.h"
#include "log_lines.h"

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

TEST(CompileLogFile, IsWindows1251WhenEverythingFitsElseUtf8WithAMark) {
    EXPECT_EQ(compileLogFileBytes({"Время: 0 sec", "", "// x"}),
              "\xC2\xF0\xE5\xEC\xFF: 0 sec\r\n\r\n// x\r\n");
    EXPECT_EQ(
        compileLogFileBytes({"Время", "// 日本"}),
        "\xEF\xBB\xBF\xD0\x92\xD1\x80\xD0\xB5\xD0\xBC\xD1\x8F\r\n// \xE6\x97\xA5\xE6\x9C\xAC\r\n");
    EXPECT_EQ(compileLogFileBytes({}), "");
}

// The saved log's bytes as they always were: the whole text in Windows-1251 when it fits, else
// in UTF-8 behind a byte-order mark.
std::string savedBytes(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    const auto encoded = encodeWindows1251(text);
    return encoded ? *encoded : "\xEF\xBB\xBF" + text;
}

// A packed log gives back its lines as they were appended, across its blocks and with a line
// longer than a block, and is written piece by piece as the same bytes as ever.
TEST(PackedLog, GivesBackItsLinesAndWritesTheSameBytes) {
    std::vector<std::string> many;
    for (int i = 0; i < 100000; ++i) {
        many.push_back("// message " + std::to_string(i));
    }
    many.push_back(std::string(3 << 20, 'x'));
    many.push_back("");
    many.push_back("Время компиляции: 0 sec");
    // Lines longer than a written piece, to be encoded and not, in a log that fits
    // Windows-1251 and in one that does not.
    std::string longCyrillic;
    for (int i = 0; i < 40000; ++i) {
        longCyrillic += "жx";
    }
    const std::vector<std::vector<std::string>> logs = {
        {},
        {"", "Время: 0 sec", "", "// x"},
        {"Время", "// 日本", ""},
        many,
        {"a\xD0 not UTF-8"},
        {"Время", longCyrillic, std::string(70000, 'y'), "end"},
        {"// 日本", longCyrillic, "end"},
    };
    for (const auto& lines : logs) {
        SCOPED_TRACE(lines.size());
        PackedLog log;
        for (const std::string& line : lines) {
            log.append(line);
        }
        EXPECT_EQ(linesOf(log), lines);
        EXPECT_EQ(log.lines().fitsWindows1251, savedBytes(lines).rfind("\xEF\xBB\xBF", 0) != 0);
        std::string written;
        EXPECT_TRUE(writeCompileLogFile(log.lines(), [&written](std::string_view piece) {
            written += piece;
            return true;
        }));
        EXPECT_EQ(written, savedBytes(lines));
        EXPECT_EQ(compileLogFileBytes(lines), savedBytes(lines));
        log.clear();
        EXPECT_TRUE(linesOf(log).empty());
        EXPECT_TRUE(log.lines().fitsWindows1251);
    }
}

// A line appended in two pieces is the line appended whole, escapes and all.
TEST(PackedLog, TakesALineInTwoPiecesAsOne) {
    for (const std::string& line : {std::string("x"), std::string(""), std::string("a\rb\u2028c"),
                                    std::string(70000, 'z'), std::string("Время")}) {
        PackedLog whole;
        PackedLog pieces;
        whole.append("// " + line);
        pieces.append("// ", line);
        EXPECT_EQ(linesOf(pieces), linesOf(whole));
        EXPECT_EQ(pieces.lines().fitsWindows1251, whole.lines().fitsWindows1251);
        LineListLog list;
        list.append("// ", line);
        EXPECT_EQ(list.lines, linesOf(whole));
    }
}

TEST(PackedLog, StopsWritingAtAPieceThatCannotBeWritten) {
    PackedLog log;
    for (int i = 0; i < 100000; ++i) {
        log.append("// message " + std::to_string(i));
    }
    int pieces = 0;
    EXPECT_FALSE(writeCompileLogFile(log.lines(), [&pieces](std::string_view) {
        ++pieces;
        return false;
    }));
    EXPECT_EQ(pieces, 1);
}

}  // namespace
}  // namespace brassmill
