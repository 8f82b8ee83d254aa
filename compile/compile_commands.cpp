#include "compile/compile_commands.h"

#include "compile/files/compile_record.h"
#include "compile/platform/file_services.h"
#include "compile/run/compile_run.h"
#include "compile/text/windows_1251.h"
#include "compile/user_error.h"

namespace brassmill {
namespace {

constexpr std::string_view kLongBannerTitle =
    "********************************************AMXXPC compile.exe"
    "***************************************************";
constexpr std::string_view kLongBannerAuthors =
    "********************************************by the AMX Mod X Dev Team"
    "********************************************";
constexpr std::string_view kShortBannerTitle =
    "**********************AMXXPC compile.exe**********************";
constexpr std::string_view kShortBannerAuthors =
    "**********************by the AMX Mod X Dev Team**********************";
constexpr std::string_view kCouldNotFind = "// Could not find ";
constexpr std::string_view kPathTooLong = "// The path is too long to reach ";
constexpr std::string_view kLogFileName = "logs.txt";

// A plugin name names a file in the program folder and nothing else.
bool isPlainFileName(std::string_view name) {
    return name.find_first_of("/\\:") == std::string_view::npos && name != "." && name != "..";
}

// The start of a compile command without its compile: clears the log, writes the banner, checks
// for the compiler in the program folder (logging "// Could not find amxxpc.exe" when it is
// missing, or why it cannot be reached) and creates "compiled" when missing. False when the
// compiler is missing.
bool startCompileLog(const ProgramFolder& programFolder, Banner banner, CompileLog& log) {
    log.clear();
    log.append(banner == Banner::Long ? kLongBannerTitle : kShortBannerTitle);
    log.append(banner == Banner::Long ? kLongBannerAuthors : kShortBannerAuthors);
    if (!fileExists(programFolder.compiler())) {
        // "Could not find" would send the user looking for a file that is there.
        const auto tooLong = pathTooLongReason(programFolder.compiler());
        log.append(tooLong ? std::string(kPathTooLong) + std::string(kCompilerFileName) + ": " +
                                 *tooLong
                           : std::string(kCouldNotFind) + std::string(kCompilerFileName));
        return false;
    }
    const std::string outputFolder = programFolder.compiledFolder();
    if (!folderExists(outputFolder)) {
        createFolder(outputFolder);  // a failure shows up as the compiler's own complaint
    }
    return true;
}

// Stores the record of a compile that can vouch for its plugin. A stop that came once the
// compiler had ended stops the store as one during its wait.
RecordStore storeRecord(const CompileRequest& request, const CompileResult& result) {
    RunControl* const control = request.control;
    const auto stopRequested = [control] { return control != nullptr && control->cancelled(); };
    if (stopRequested()) {
        return {.stopped = true};
    }
    LockWaiting waiting;
    waiting.stopRequested = stopRequested;
    if (request.notice) {
        waiting.waitingLong = [&] {
            request.notice("Waiting for \"" + request.programFolder.recordFile() +
                           "\": another program holds its lock.");
        };
    }
    const std::string& name = request.source.pluginFileName();
    const CompileRecord record{result.sourceStamp, result.contentDigest, result.pluginDigest};
    return request.records != nullptr
               ? request.records->store(name, record, waiting)
               : storeCompileRecord(request.programFolder, name, record, waiting);
}

}  // namespace

CompileResult runCompilePreparation(const CompileRequest& request, CompileLog& log) {
    if (!startCompileLog(request.programFolder, request.banner, log)) {
        return {.outcome = CompileOutcome::CompilerMissing};
    }
    CompileResult result = CompilePlugin(request, log);
    // Record the source's stamp and content, and the plugin file, only for a plugin the compiler
    // has just written and vouched for with status 0, so the next compile of the unchanged source
    // is skipped while that plugin is there, and an edited one, or one whose compiler crashed
    // after writing, compiles again.
    if (result.recordable()) {
        const RecordStore store = storeRecord(request, result);
        if (store.stopped) {
            log.append(kCompileCancelled);
        }
        result.recordError = store.error;
    }
    return result;
}

void saveCompileLog(const LogLines& log) {
    writeFileWhole(std::string(kLogFileName), [&log](const FilePieceWriter& write) {
        return writeCompileLogFile(log, write);
    });
}

std::optional<std::string> finishCompile(const CompileResult& result, bool saveLog,
                                         const std::function<void()>& save) {
    if (!result.logReady()) {
        return std::nullopt;
    }
    std::optional<std::string> saveError;
    if (saveLog) {
        try {
            save();
        } catch (const UserError& error) {
            saveError = error.what();
        }
    }
    if (saveError && result.recordError) {
        return *saveError + "\n" + *result.recordError;
    }
    return saveError ? saveError : result.recordError;
}

std::string pastedPluginName(std::string_view typedName) {
    return std::string(typedName.empty() ? kDefaultPluginName : typedName);
}

std::string writePastedSource(const ProgramFolder& programFolder, std::string_view typedName,
                              std::string_view sourceText) {
    const std::string pluginName = pastedPluginName(typedName);
    const std::string fileName =
        hasSourceExtension(pluginName) ? pluginName : pluginName + std::string(kSourceExtension);
    const std::string path = programFolder.sourceCopy(fileName);
    if (!isPlainFileName(pluginName)) {
        throw UserError("Cannot create file \"" + path +
                        "\". The plugin name must be a plain file name");
    }
    writeFileWhole(path, encodeWindows1251OrKeep(sourceText));
    return "\"" + path + "\"";
}

}  // namespace brassmill
