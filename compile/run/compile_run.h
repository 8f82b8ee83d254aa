#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compile/files/compile_record.h"
#include "compile/files/program_folder.h"
#include "compile/platform/console_runner.h"
#include "compile/run/compile_log.h"

namespace brassmill {

// The file-name part of the editor text: behind its last '/', '\\' or ':', less one closing
// double quote.
std::string pluginFileName(std::string_view editorText);

// The source extension of plugins.
inline constexpr std::string_view kSourceExtension = ".sma";

// True when the name ends with ".sma", letter case aside.
bool hasSourceExtension(std::string_view name);

// The full path of the file the user picked: the editor text resolved against the current
// directory; empty when no such file stands there or it is the program folder's own copy (pasted
// source). The compiler is given the copy, so its messages name the copy for this file.
std::string pickedSourceFile(const ProgramFolder& programFolder, std::string_view editorText);

// The folder of pickedSourceFile, ending with the delimiter; empty when that is empty (the
// copy's own folder the compiler searches anyway).
std::string pickedSourceFolder(const ProgramFolder& programFolder, std::string_view editorText);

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
    // Digest of the source copy and its include files, taken just before the compiler ran.
    std::string contentDigest;
    // Digest of the plugin file, taken as soon as the compiler ended, when it wrote one; for an
    // already compiled plugin, the digest its record holds (which the plugin file had then).
    std::string pluginDigest;
    // The source copy stayed as the copy step left it until the compiler ended: no other compile
    // of the same name put its own source there meanwhile.
    bool sourceSteady = false;
    // How the compiler ended, once it was started.
    ChildExit compilerExit;

    // The compiler ended by itself with status 0 and wrote the plugin during this run: the only
    // compile whose plugin can be trusted and recorded.
    bool pluginCompiled() const {
        return outputWritten && compilerExit.normal && compilerExit.code == 0;
    }
    // A compile whose record can vouch for its plugin: the plugin and the source it was made
    // from are both known.
    bool recordable() const {
        return pluginCompiled() && sourceStamp != -1 && sourceSteady && !pluginDigest.empty();
    }
    // A plugin that can be used stands in the output folder: compiled now, or earlier from this
    // very source.
    bool pluginReady() const {
        return outcome == CompileOutcome::AlreadyCompiled ||
               (outcome == CompileOutcome::Compiled && pluginCompiled());
    }
};

// The line a compile that was cancelled logs.
inline constexpr std::string_view kCompileCancelled = "// Compile cancelled.";

// One compile of the plugin named by the file-name editor's text: brings the source into the
// program folder, writes the header, skips a plugin compiled from this very source and these
// very include files before while the plugin file that compile wrote is still there (as the
// record `records` holds, or compile.dat when none is given), and otherwise runs the compiler in
// the program folder and logs its lines (less its banner) as they come, and the compile time.
// Only appends to the log. Failures while the compiler runs become the log line "// Internal
// error."; a failure before that passes to the caller. `control`, when given, can end the
// compiler from outside; what it printed until then is still logged, followed by "// Compile
// cancelled." when the cancel ended it.
CompileResult CompilePlugin(const ProgramFolder& programFolder, std::string_view editorText,
                            CompileLog& log, RunControl* control = nullptr,
                            const CompileRecords* records = nullptr);

// Whole seconds shown for a compile between two tick counts, rounded half to even.
// The ticks are taken modulo 2^32, so one wrap of the counter between them does no harm.
long long compileSeconds(std::uint32_t startTick, std::uint32_t endTick);

}  // namespace brassmill
