/*
 * Runs splitCommandLine over a table of command lines and compares each result with the expected
 * argument list, quotes removed.
 */
#include <gtest/gtest.h>

#include "compile/command_line.h"

namespace brassmill {
namespace {

TEST(SplitCommandLine, FollowsTheUsualRules) {
    using Args = std::vector<std::string>;
    // Quotes group without ending an argument, so a"b c"d gives the single argument ab cd. A
    // backslash stays literal even before a quote: "C:\Tools\" closes there and keeps its last
    // backslash.
    const struct {
        const char* commandLine;
        Args arguments;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog", {"prog"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {R"("/my tools/amxxpc.exe" "/my tools/a b.sma" "-o/my tools/compiled/a b.amxx")",
         {"/my tools/amxxpc.exe", "/my tools/a b.sma", "-o/my tools/compiled/a b.amxx"}},
        {R"(prog "" x)", {"prog", "", "x"}},
        {R"(prog a"b c"d)", {"prog", "ab cd"}},
        {R"(prog C:\Tools\ "C:\Tools\")", {"prog", R"(C:\Tools\)", R"(C:\Tools\)"}},
        {R"(prog "unclosed quote)", {"prog", "unclosed quote"}},
        {"prog \xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0",
         {"prog", "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0"}},
    };
    for (const auto& c : cases) {
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
        EXPECT_EQ(splitCommandLine(c.commandLine), c.arguments) << c.commandLine;
    }
}

}  // namespace
}  // namespace brassmill
