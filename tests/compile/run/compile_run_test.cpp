/*
 * Checks how a compile run names its output file and turns two tick counts into whole seconds.
 */
#include <gtest/gtest.h>

#include "compile/platform/system_services.h"
#include "compile/run/compile_run.h"
#include "tests/support/test_files.h"

namespace brassmill {
namespace {

TEST(CompiledFileName, ReplacesTheExtensionWithAmxx) {
    EXPECT_EQ(compiledFileName("test.sma"), "test.amxx");
    EXPECT_EQ(compiledFileName("a.b.sma"), "a.b.amxx");
    EXPECT_EQ(compiledFileName("test"), "test.amxx");
    EXPECT_EQ(compiledFileName(""), ".amxx");
}

// A tie goes to the even second: 500 ms gives 0, while 1500 and 2500 both give 2.
TEST(CompileSeconds, RoundsHalfToEven) {
    const struct {
        std::uint32_t elapsedMs;
        long long seconds;
    } cases[] = {{0, 0},    {499, 0},  {500, 0},  {501, 1},  {999, 1},   {1500, 2},
                 {2500, 2}, {2501, 3}, {3500, 4}, {4500, 4}, {10000, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(compileSeconds(1000, 1000 + c.elapsedMs), c.seconds) << c.elapsedMs << " ms";
    }
}

TEST(CompileSeconds, SurvivesAWrapOfTheTickCounter) {
    // Unsigned 32-bit subtraction still yields 1500 ms here, a tie that rounds to 2.
    EXPECT_EQ(compileSeconds(0xFFFFFC18u, 500u), 2);  // 1000 ms before the wrap, 500 after
}

}  // namespace
}  // namespace brassmill
