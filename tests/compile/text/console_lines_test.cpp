#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/text/console_lines.h"

namespace brassmill {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string output;
    Lines lines;
};

const std::vector<SplitCase> kSplitCases = {
    {"nothing", "", {}},
    {"crlf, no end after the last", "one\r\ntwo", {"one", "two"}},
    {"empty line between", "one\r\n\r\ntwo\r\n", {"one", "", "two"}},
    {"lone lf", "one\ntwo", {"one", "two"}},
    {"lone cr", "one\rtwo", {"one", "two"}},
    {"lf cr is a line and an empty line", "one\n\rtwo", {"one", "", "two"}},
    {"cr cr lf is a line and an empty line", "one\r\r\ntwo", {"one", "", "two"}},
    {"nul ends the text", std::string("one\r\ntw\0o\r\nthree", 17), {"one", "tw"}},
    {"nul right after a line end", std::string("one\r\0two", 8), {"one"}},
    {"only a line end", "\r\n", {""}},
    {"line ends only", "\n\n\r\r", {"", "", "", ""}},
    {"bytes stay as written", "\xC0\xFF\t \x98", {"\xC0\xFF\t \x98"}},
};

class SplitConsoleLines : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitConsoleLines, GivesTheLinesWhole) {
    EXPECT_EQ(splitConsoleLines(GetParam().output), GetParam().lines);
}

// The runner feeds the splitter read by read; where a read ends must not matter,
// least of all between the CR and the LF of one line end.
TEST_P(SplitConsoleLines, GivesTheSameLinesWhateverThePieces) {
    const std::string& output = GetParam().output;
    for (std::size_t pieceSize = 1; pieceSize <= 3; ++pieceSize) {
        Lines lines;
        ConsoleLineSplitter splitter(lines);
        for (std::size_t at = 0; at < output.size(); at += pieceSize) {
            splitter.feed(output.data() + at, std::min(pieceSize, output.size() - at));
        }
        splitter.finish();
        EXPECT_EQ(lines, GetParam().lines) << "pieces of " << pieceSize;
    }
}

INSTANTIATE_TEST_SUITE_P(LineRule, SplitConsoleLines, testing::ValuesIn(kSplitCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

// Lines longer than a read, one of them longer than the room an ended line may keep, each
// followed by a shorter one that must not keep any of its bytes.
TEST(ConsoleLineSplitter, KeepsALineThatSpansReadsOf255Bytes) {
    for (const std::size_t length : {600, 200000}) {
        std::string longLine(length, 'a');
        longLine.back() = 'z';
        const std::string output = "first\r\n" + longLine + "\r\nlast\r\n" + longLine + "\nend";
        Lines lines;
        ConsoleLineSplitter splitter(lines);
        for (std::size_t at = 0; at < output.size(); at += 255) {
            splitter.feed(output.data() + at, std::min<std::size_t>(255, output.size() - at));
        }
        splitter.finish();
        EXPECT_EQ(lines, (Lines{"first", longLine, "last", longLine, "end"})) << length;
    }
}

TEST(ConsoleLineSplitter, IgnoresEverythingFedAfterTheNul) {
    Lines lines;
    ConsoleLineSplitter splitter(lines);
    splitter.feed("a\0", 2);
    splitter.feed("b\r\nc", 4);
    splitter.finish();
    EXPECT_EQ(lines, Lines{"a"});
}

}  // namespace
}  // namespace brassmill
