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

// The editor text without the double quotes that enclose a path holding blanks.
std::string_view withoutEnclosingQuotes(std::string_view text) {
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.back() == '"') {
        text.remove_suffix(1);
    }
    return text;
}

// The compiler's banner starts with this; a first line that does not is no banner, and then
// no line is dropped, so a compiler that fails before its banner is still heard.
constexpr std::string_view kCompilerBannerStart = "AMX Mod X Compiler";

// The picked file's path as the copy step reads it: relative to the current directory.
std::string pickedSourcePath(std::string_view editorText) {
    return std::string(withoutEnclosingQuotes(editorText));
}

// Brings the chosen source into the program folder, replacing an older copy, so that an edited
// plugin is compiled as it is now. A copy that cannot be made ends the compile, naming the path
// the user gave: compiling the older copy, or none, would pass it off for this source.
// A pipe or a device is refused before it is opened, as reading it may never end.
void copySource(std::string_view editorText, const std::string& sourceCopy, std::string_view name) {
    const std::string source = pickedSourcePath(editorText);
    if (source.empty()) {
        return;  // no file named: the compiler is handed the program folder and says so
    }
    const FileKind kind = fileKind(source);
    if (kind == FileKind::Other) {
        throw UserError("Cannot open file \"" + absolutePath(source) +
                        "\". It is not a regular file");
    }
    // Pasted source, or the program folder's copy picked itself: there is nothing to copy.
    if (sameFile(source, sourceCopy)) {
        return;
    }
    const FileKind copyKind = fileKind(sourceCopy);
    // Only an earlier source copy may be replaced: a file of any other kind in the program folder
    // (the record file, the compiler, a saved log) stays, and is what the compiler is handed.
    // A source that cannot be opened still ends the compile: the copy fails before it writes.
    const bool mayReplace = copyKind == FileKind::Missing ||
                            (copyKind == FileKind::Regular && hasSourceExtension(name));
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

}  // namespace

bool hasSourceExtension(std::string_view name) {
    if (name.size() < kSourceExtension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - kSourceExtension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        if (lowerAscii(c) != kSourceExtension[i]) {
            return false;
        }
    }
    return true;
}

std::string pluginFileName(std::string_view editorText) {
    const auto delimiter = editorText.find_last_of("/\\:");
    std::string_view name =
        delimiter == std::string_view::npos ? editorText : editorText.substr(delimiter + 1);
    if (!name.empty() && name.back() == '"') {
        name.remove_suffix(1);
    }
    return std::string(name);
}

std::string pickedSourceFile(const ProgramFolder& programFolder, std::string_view editorText) {
    const std::string source = pickedSourcePath(editorText);
    if (!fileExists(source) ||
        sameFile(source, programFolder.sourceCopy(pluginFileName(editorText)))) {
        return {};
    }
    return absolutePath(source);
}

std::string pickedSourceFolder(const ProgramFolder& programFolder, std::string_view editorText) {
    return folderOfPath(pickedSourceFile(programFolder, editorText));
}

long long compileSeconds(std::uint32_t startTick, std::uint32_t endTick) {
    const std::uint32_t elapsedMs = endTick - startTick;
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<long long>(std::nearbyint(elapsedMs / 1000.0));
}

CompileResult CompilePlugin(const ProgramFolder& programFolder, std::string_view editorText,
                            CompileLog& log, RunControl* control, const CompileRecords* records) {
    CompileResult result;
    result.pluginFileName = pluginFileName(editorText);
    const std::string& name = result.pluginFileName;
    const std::string sourceCopy = programFolder.sourceCopy(name);
    const std::string outputPath = programFolder.compiledPlugin(name);

    const std::string includeFolder = pickedSourceFolder(programFolder, editorText);
    copySource(editorText, sourceCopy, name);
    result.sourceStamp = fileModificationStamp(sourceCopy);
    const std::optional<std::string> sourceVersion = fileVersion(sourceCopy);
    const IncludeSearch includeSearch = compilerIncludeSearch(programFolder, includeFolder);

    log.append(kHeaderRule);
    log.append(std::string(kPluginNameLabel) + name);
    log.append(kHeaderRule);

    // A source whose time has no stamp (-1) can never be told unchanged: it always compiles.
    // The cheap checks first: the stamp, then the plugin file, then every include file.
    std::optional<CompileRecords> ownRecords;
    const CompileRecord record =
        (records != nullptr ? *records : ownRecords.emplace(programFolder, name)).find(name);
    std::optional<SourceDigest> digest;
    if (result.sourceStamp != -1 && record.age == result.sourceStamp &&
        pluginAsRecorded(record, outputPath) &&
        contentAsRecorded(record, sourceCopy, includeSearch, digest)) {
        log.append(kAlreadyCompiled);
        log.append(kAlreadyCompiledRule);
        result.outcome = CompileOutcome::AlreadyCompiled;
        result.pluginDigest = *record.plugin;
        return result;
    }

    try {
        // Taken before the compiler reads the files, so an edit made meanwhile compiles again.
        result.contentDigest = (digest ? *digest : sourceDigest(sourceCopy, includeSearch)).text;
        const std::uint32_t startTick = tickCount();
        // In the program folder the compiler finds its library and include folder whatever our
        // current directory is; every path it is given is a full one.
        // A compiler that takes its command line in the ANSI code page gets paths it can open.
        ConsoleCommand command{
            pathForNarrowProgram(programFolder.compiler()),
            {pathForNarrowProgram(sourceCopy), "-o" + pathForNarrowProgram(outputPath)},
            programFolder.path(),
            control};
        if (!includeFolder.empty()) {
            command.arguments.push_back("-i" + pathForNarrowProgram(includeFolder));
        }
        const HalfWrittenOutput written(outputPath);
        // Removed by the runner too when we are killed mid-compile.
        command.outputFiles = written.paths();
        // Each line is logged as it comes, so the compiler's output is never held twice.
        std::size_t lineNumber = 0;
        bool banner = false;
        const ConsoleLineSink logLine = [&](std::string_view line) {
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
        std::string whyNotStarted;
        if (!GetConsoleOutput(command, logLine, &result.compilerExit, &whyNotStarted)) {
            // Cancelled before the compiler started: there was nothing to end.
            const bool cancelled = control != nullptr && control->cancelled();
            log.append(cancelled ? kCompileCancelled : kInternalError);
            if (!cancelled) {
                log.append("// " + std::string(kCompilerFileName) +
                           " could not be started: " + whyNotStarted);
            }
            result.outcome = CompileOutcome::CompilerNotStarted;
            return result;
        }
        const std::uint32_t endTick = tickCount();
        result.outputWritten = written.pluginWritten();
        // What the compiler wrote, taken before another compile of the name can write over it.
        if (result.outputWritten) {
            result.pluginDigest = fileDigest(outputPath).value_or("");
        }
        result.sourceSteady = sourceVersion.has_value() && fileVersion(sourceCopy) == sourceVersion;

        // A compiler that finished before the cancel reached it was not cancelled.
        if (control != nullptr && control->cancelled() && !result.compilerExit.normal) {
            log.append(kCompileCancelled);
            written.remove();
        }
        log.append(kTimeRule);
        log.append(std::string(kCompileTimeLabel) +
                   std::to_string(compileSeconds(startTick, endTick)) + " sec");
        log.append(kTimeRule);
        result.outcome = CompileOutcome::Compiled;
    } catch (const std::exception&) {
        log.append(kInternalError);
        result.outcome = CompileOutcome::InternalError;
    }
    return result;
}

}  // namespace brassmill
