#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "compile/files/picked_source.h"
#include "compile/files/program_folder.h"
#include "compile/platform/console_runner.h"

// What one compile command is asked to do, and what it answers: the window, the driver and a
// batch each build the one and read the other.
namespace brassmill {

class CompileRecords;

enum class Banner {
    Long,   // the compile buttons
    Short,  // the unseen keyboard button
};

// Told, on the compiling thread, why a compile has been waiting for about a second.
using WaitNotice = std::function<void(const std::string& why)>;

struct CompileRequest {
    ProgramFolder programFolder;
    Banner banner = Banner::Long;
    PickedSource source;
    // Can end the compiler from outside, and a wait for the record file's lock; none when null.
    RunControl* control = nullptr;
    // Hears of such a wait once it has lasted about a second.
    WaitNotice notice = {};
    // The record file as a batch of compiles sees it; when null, compile.dat is read.
    CompileRecords* records = nullptr;
};

// How a compile ended.
enum class CompileOutcome {
    NotRun,              // none: the command ended before it, with the failure it threw
    CompilerMissing,     // no compiler in the program folder: the log says so, and that is all
    Compiled,            // the compiler ran; its lines and the compile time are in the log
    AlreadyCompiled,     // the record says this source was compiled; the compiler did not run
    CompilerNotStarted,  // the compiler could not be started
    InternalError,       // a failure was caught while the compiler was run
};

struct CompileResult {
    CompileOutcome outcome = CompileOutcome::NotRun;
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
    // Why the compile's record could not be stored ("Unable to write to ..."). A field, not an
    // exception: it is told only after the log has been shown and saved, so a record failure
    // never hides the compiler's messages.
    std::optional<std::string> recordError;

    // The compile ran, so its log is to be shown and saved.
    bool logReady() const {
        return outcome != CompileOutcome::NotRun && outcome != CompileOutcome::CompilerMissing;
    }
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

}  // namespace brassmill
