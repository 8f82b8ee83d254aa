#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "compile/run/compile_log.h"
#include "compile/text/windows_1251.h"
#include "tests/support/log_lines.h"

namespace brassmill {
namespace {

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
