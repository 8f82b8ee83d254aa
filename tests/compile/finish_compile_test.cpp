/*
 * Checks the end of a compile: the log is saved through a callback only if there is a log and
 * saving was asked for, and failures come back as one message, or none. Each case builds a
 * CompileResult and a callback that may throw, then compares whether the callback ran and what was
 * returned.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "compile/compile_commands.h"
#include "compile/user_error.h"

namespace brassmill {
namespace {

TEST(FinishCompile, SavesTheLogWhenAskedThenTellsWhatFailedInOneMessage) {
    const std::string record = "Unable to write to /p/compile.dat. Permission denied";
    const std::string save = "Cannot create file \"logs.txt\". Permission denied";
    const struct {
        const char* what;
        bool logReady;
        bool saveLog;
        bool saveFails;
        std::optional<std::string> recordError;
        bool saved;
        std::optional<std::string> message;
    } cases[] = {
        {"no compile ran", false, true, false, std::nullopt, false, std::nullopt},
        {"not asked to save", true, false, false, std::nullopt, false, std::nullopt},
        {"saved", true, true, false, std::nullopt, true, std::nullopt},
        {"the record failed", true, false, false, record, false, record},
        {"saved, the record failed", true, true, false, record, true, record},
        {"the save failed", true, true, true, std::nullopt, true, save},
        {"both failed: the save first", true, true, true, record, true, save + "\n" + record},
    };
    for (const auto& c : cases) {
        CompileResult result;
        // Two outcomes are enough here: one that leaves a log and one that does not.
        result.outcome = c.logReady ? CompileOutcome::Compiled : CompileOutcome::CompilerMissing;
        result.recordError = c.recordError;
        bool saved = false;
        const std::optional<std::string> message = finishCompile(result, c.saveLog, [&] {
            // Set before the throw, so it tells that saving was tried, not that it worked.
            saved = true;
            if (c.saveFails) {
                throw UserError(save);
            }
        });
        EXPECT_EQ(saved, c.saved) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
}

}  // namespace
}  // namespace brassmill
