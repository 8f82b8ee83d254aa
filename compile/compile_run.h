#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compile/compile_log.h"

namespace brassmill {

inline constexpr std::string_view kCompilerFileName = "amxxpc.exe";
// The folder under the program folder where the compiler writes the compiled plugins.
inline constexpr std::string_view kOutputFolder = "compiled";

// The file-name part of the editor text: behind its last '/', '\\' or ':', less one closing
// double quote.
std::string pluginFileName(std::string_view editorText);

// The plugin file name with its extension (from the last '.') replaced by ".amxx".
std::string compiledFileName(std::string_view pluginFileName);

// How a compile run ended.
enum class CompileOutcome {
    Compiled,            // the compiler ran; its lines and the compile time are in the log
    AlreadyCompiled,     // the record says this source was compiled; the compiler did not run
    CompilerNotStarted,  // the compiler could not be started
    InternalError,       // a failure was caught while the compiler was run
};

struct CompileResult {
    CompileOutcome outcome = CompileOutcome::InternalError;
    std::string pluginFileName;
    // Stamp of the source copy in the program folder, taken after the copy step.
    std::int32_t sourceStamp = -1;
    // True when the compiler was started and wrote the output file during this run.
    bool outputWritten = false;
};

// One compile of the plugin named by the file-name editor's text: brings the source into the
// program folder, writes the header, skips a plugin compiled from this very source before, and
// otherwise runs the compiler and logs its lines and the compile time. Only appends to the log.
// Failures while the compiler runs become the log line "// Internal error."; a failure before
// that passes to the caller.
CompileResult CompilePlugin(const std::string& programFolder, std::string_view editorText,
                            CompileLog& log);

// Whole seconds shown for a compile between two tick counts, rounded half to even.
// The ticks are taken modulo 2^32, so one wrap of the counter between them does no harm.
long long compileSeconds(std::uint32_t startTick, std::uint32_t endTick);

}  // namespace brassmill
