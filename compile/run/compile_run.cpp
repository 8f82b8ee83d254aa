#include "compile/run/compile_run.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "compile/files/compile_record.h"
#include "compile/files/include_folders.h"
#include "compile/files/source_digest.h"
#include "compile/platform/console_runner.h"
#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"
#include "compile/text/ascii_case.h"
#include "compile/text/utf8_path.h"
#include "compile/text/windows_1251.h"
#include "compile/user_error.h"

namespace brassmill {
namespace {

constexpr std::string_view kHeaderRule = "______________________________________________";
constexpr std::string_view kTimeRule = "___________________________________________";
constexpr std::string_view kPluginNameLabel = "Название плагина: ";
constexpr std::string_view kAlreadyCompiled = "// Already compiled.";
constexpr std::string_view kAlreadyCompiledRule = "// ----------------------------------------";
constexpr std::string_view kInternalError = "// Internal error.";
constexpr std::string_view kCompileTimeLabel = "Время компиляции: ";
constexpr std::size_t kCompilerBannerLines = 3;  // the compiler's own banner is not logged

// The compiler's banner starts with this; a first line that does not is no banner, and then
// no line is dropped, so a compiler that fails before its banner is still heard.
constexpr std::string_view kCompilerBannerStart = "AMX Mod X Compiler";

// Brings the chosen source into the program folder, replacing an older copy, so that an edited
// plugin is compiled as it is now. A copy that cannot be made ends the compile, naming the path
// the user gave: compiling the older copy, or none, would pass it off for this source.
// A pipe or a device is refused before it is opened, as reading it may never end.
void copySource(const PickedSource& picked, const std::string& sourceCopy) {
    const std::string& source = picked.path();
    if (source.empty()) {
        return;  // no file named: the compiler is handed the program folder and says so
    }
    const FileKind kind = fileKind(source);
    if (kind == FileKind::Other) {
        throw UserError("Cannot open file \"" + absolutePath(source) +
                        "\". It is not a regular file");
    }
    // Pasted source, or the program folder's copy picked itself: there is nothing to copy.
    if (picked.isProgramCopy()) {
        return;
    }
    const FileKind copyKind = fileKind(sourceCopy);
    // Only an earlier source copy may be replaced: a file of any other kind in the program folder
    // (the record file, the compiler, a saved log) stays, and is what the compiler is handed.
    // A source that cannot be opened still ends the compile: the copy fails before it writes.
    const bool mayReplace =
        copyKind == FileKind::Missing ||
        (copyKind == FileKind::Regular && hasSourceExtension(picked.pluginFileName()));
    if (kind == FileKind::Regular && !mayReplace) {
        return;
    }
    // A copy that is current already stays untouched: every write into the program folder wakes
    // whatever watches it, and a batch of already compiled plugins would write thousands.
    if (kind == FileKind::Regular && copyKind == FileKind::Regular &&
        copyIsCurrent(source, sourceCopy)) {
        return;
    }
    if (const auto failure = copyFileReplacing(source, sourceCopy)) {
        const std::string picked = "\"" + absolutePath(source) + "\"";
        throw UserError((failure->reading
                             ? "Cannot open file " + picked
                             : "Cannot copy file " + picked + " to \"" + sourceCopy + "\"") +
                        ". " + failure->reason);
    }
}

// True when the record was made from the source and its include files as they are now. Keeps
// the digest it takes in `digest`.
bool contentAsRecorded(const CompileRecord& record, const std::string& sourceCopy,
                       const IncludeSearch& includeSearch, std::optional<SourceDigest>& digest) {
    if (!record.digest) {
        return false;
    }
    digest = sourceDigest(sourceCopy, includeSearch);
    return digest->trustworthy && digest->text == *record.digest;
}

// True when the output folder holds the very plugin file the recorded compile wrote. A record
// without it (one an older version wrote) cannot tell whose plugin stands there: compiling once
// more costs little, passing another source's plugin off as this one's is the fault to avoid.
bool pluginAsRecorded(const CompileRecord& record, const std::string& outputPath) {
    return record.plugin && fileDigest(outputPath) == *record.plugin;
}

// The files a compiler writes for a plugin: its intermediate ".amx", then the plugin beside it.
// Remembers how they stood before the compiler ran, so that what a cancelled compiler left
// half-written can be removed, and nothing that it did not write this time.
class HalfWrittenOutput {
public:
    explicit HalfWrittenOutput(const std::string& pluginPath)
        : paths_{pluginPath, pluginPath.substr(0, pluginPath.rfind('.')) + ".amx"},
          before_{fileVersion(paths_[0]), fileVersion(paths_[1])} {}

    // True when the plugin file was written during this run.
    bool pluginWritten() const { return writtenNow(0); }

    std::vector<std::string> paths() const { return {paths_.begin(), paths_.end()}; }

    void remove() const {
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            if (writtenNow(i)) {
                std::error_code ignored;  // what cannot be removed stays, as the user can see
                std::filesystem::remove(pathFromUtf8(paths_[i]), ignored);
            }
        }
    }

private:
    bool writtenNow(std::size_t i) const {
        const auto now = fileVersion(paths_[i]);
        return now.has_value() && now != before_[i];
    }

    std::array<std::string, 2> paths_;
    std::array<std::optional<std::string>, 2> before_;
};

// Logs each line of the compiler as it comes, less its banner, so its output is never held
// twice.
ConsoleLineSink compilerLineSink(CompileLog& log) {
    return [&log, lineNumber = std::size_t{0}, banner = false](std::string_view line) mutable {
        if (lineNumber == 0) {
            banner = line.starts_with(kCompilerBannerStart);
        }
        if (!banner || lineNumber >= kCompilerBannerLines) {
            if (isValidUtf8(line)) {
                log.append("// ", line);  // as it is, without a copy of a long line
            } else {
                log.append("// " + decodeUtf8OrWindows1251(line));
            }
        }
        ++lineNumber;
    };
}

// The files of one compile.
struct CompileFiles {
    std::string sourceCopy;     // the source in the program folder
    std::string plugin;         // the plugin it compiles to
    std::string includeFolder;  // the picked file's folder, or empty
    // The source copy's version as the copy step left it.
    std::optional<std::string> sourceVersion = std::nullopt;
};

// Runs the compiler over the source copy and logs its lines as they come, then the compile time;
// fills in how it ended. Throws what the runner throws.
void runCompiler(const CompileRequest& request, const CompileFiles& files, CompileLog& log,
                 CompileResult& result) {
    RunControl* const control = request.control;
    const std::uint32_t startTick = tickCount();
    // In the program folder the compiler finds its library and include folder whatever our
    // current directory is; every path it is given is a full one.
    // A compiler that takes its command line in the ANSI code page gets paths it can open.
    ConsoleCommand command{
        pathForNarrowProgram(request.programFolder.compiler()),
        {pathForNarrowProgram(files.sourceCopy), "-o" + pathForNarrowProgram(files.plugin)},
        request.programFolder.path(),
        control};
    if (!files.includeFolder.empty()) {
        command.arguments.push_back("-i" + pathForNarrowProgram(files.includeFolder));
    }
    const HalfWrittenOutput written(files.plugin);
    // Removed by the runner too when we are killed mid-compile.
    command.outputFiles = written.paths();
    std::string whyNotStarted;
    if (!GetConsoleOutput(command, compilerLineSink(log), &result.compilerExit, &whyNotStarted)) {
        // Cancelled before the compiler started: there was nothing to end.
        const bool cancelled = control != nullptr && control->cancelled();
        log.append(cancelled ? kCompileCancelled : kInternalError);
        if (!cancelled) {
            log.append("// " + std::string(kCompilerFileName) +
                       " could not be started: " + whyNotStarted);
        }
        result.outcome = CompileOutcome::CompilerNotStarted;
        return;
    }
    const std::uint32_t endTick = tickCount();
    result.outputWritten = written.pluginWritten();
    // What the compiler wrote, taken before another compile of the name can write over it.
    if (result.outputWritten) {
        result.pluginDigest = fileDigest(files.plugin).value_or("");
    }
    result.sourceSteady =
        files.sourceVersion.has_value() && fileVersion(files.sourceCopy) == files.sourceVersion;

    // A compiler that finished before the cancel reached it was not cancelled.
    if (control != nullptr && control->cancelled() && !result.compilerExit.normal) {
        log.append(kCompileCancelled);
        written.remove();
    }
    log.append(kTimeRule);
    log.append(std::string(kCompileTimeLabel) + std::to_string(compileSeconds(startTick, endTick)) +
               " sec");
    log.append(kTimeRule);
    result.outcome = CompileOutcome::Compiled;
}

}  // namespace

long long compileSeconds(std::uint32_t startTick, std::uint32_t endTick) {
    const std::uint32_t elapsedMs = endTick - startTick;
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<long long>(std::nearbyint(elapsedMs / 1000.0));
}

CompileResult CompilePlugin(const CompileRequest& request, CompileLog& log) {
    const ProgramFolder& programFolder = request.programFolder;
    const std::string& name = request.source.pluginFileName();
    CompileFiles files{programFolder.sourceCopy(name), programFolder.compiledPlugin(name),
                       request.source.folder()};
    copySource(request.source, files.sourceCopy);
    CompileResult result;
    result.sourceStamp = fileModificationStamp(files.sourceCopy);
    files.sourceVersion = fileVersion(files.sourceCopy);
    const IncludeSearch includeSearch = compilerIncludeSearch(programFolder, files.includeFolder);

    log.append(kHeaderRule);
    log.append(std::string(kPluginNameLabel) + name);
    log.append(kHeaderRule);

    // A source whose time has no stamp (-1) can never be told unchanged: it always compiles.
    // The cheap checks first: the stamp, then the plugin file, then every include file.
    std::optional<CompileRecords> ownRecords;
    const CompileRecord record =
        (request.records != nullptr ? *request.records : ownRecords.emplace(programFolder, name))
            .find(name);
    std::optional<SourceDigest> digest;
    if (result.sourceStamp != -1 && record.age == result.sourceStamp &&
        pluginAsRecorded(record, files.plugin) &&
        contentAsRecorded(record, files.sourceCopy, includeSearch, digest)) {
        log.append(kAlreadyCompiled);
        log.append(kAlreadyCompiledRule);
        result.outcome = CompileOutcome::AlreadyCompiled;
        result.pluginDigest = *record.plugin;
        return result;
    }
    try {
        // Taken before the compiler reads the files, so an edit made meanwhile compiles again.
        result.contentDigest =
            (digest ? *digest : sourceDigest(files.sourceCopy, includeSearch)).text;
        runCompiler(request, files, log, result);
    } catch (const std::exception&) {
        log.append(kInternalError);
        result.outcome = CompileOutcome::InternalError;
    }
    return result;
}

}  // namespace brassmill
