#include "compile/compile_commands.h"

#include "compile/files/compile_record.h"
#include "compile/platform/file_services.h"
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

}  // namespace

CompilePreparation runCompilePreparation(const ProgramFolder& programFolder, Banner banner,
                                         std::string_view editorText, CompileLog& log,
                                         RunControl* control, CompileResult* run,
                                         const WaitNotice& notice, CompileRecords* records) {
    if (!startCompileLog(programFolder, banner, log)) {
        return {};
    }
    const CompileResult result = CompilePlugin(programFolder, editorText, log, control, records);
    if (run != nullptr) {
        *run = result;
    }
    // Record the source's stamp and content, and the plugin file, only for a plugin the compiler
    // has just written and vouched for with status 0, so the next compile of the unchanged source
    // is skipped while that plugin is there, and an edited one, or one whose compiler crashed
    // after writing, compiles again.
    CompilePreparation preparation{true, std::nullopt};
    if (!result.recordable()) {
        return preparation;
    }
    const auto stopRequested = [control] { return control != nullptr && control->cancelled(); };
    LockWaiting waiting;
    waiting.stopRequested = stopRequested;
    if (notice) {
        waiting.waitingLong = [&] {
            notice("Waiting for \"" + programFolder.recordFile() +
                   "\": another program holds its lock.");
        };
    }
    const CompileRecord record{result.sourceStamp, result.contentDigest, result.pluginDigest};
    try {
        // A stop that came once the compiler had ended stops the store as one during its wait.
        const bool stored =
            !stopRequested() &&
            (records != nullptr
                 ? records->store(result.pluginFileName, record, waiting)
                 : storeCompileRecord(programFolder, result.pluginFileName, record, waiting));
        if (!stored) {
            log.append(kCompileCancelled);
        }
    } catch (const UserError& error) {
        preparation.recordError = error.what();
    }
    return preparation;
}

void saveCompileLog(const std::vector<std::string>& lines) {
    writeFileWhole(std::string(kLogFileName), compileLogFileBytes(lines));
}

void saveCompileLog(const LogLines& lines, bool fitsWindows1251) {
    writeFileWhole(std::string(kLogFileName), [&](const FilePieceWriter& write) {
        return writeCompileLogFile(lines, fitsWindows1251, write);
    });
}

void saveCompileLog(const PackedLog& log) {
    saveCompileLog(log.lineSource(), log.fitsWindows1251());
}

std::optional<std::string> finishCompile(const CompilePreparation& preparation, bool saveLog,
                                         const std::function<void()>& save) {
    if (!preparation.logReady) {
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
    if (saveError && preparation.recordError) {
        return *saveError + "\n" + *preparation.recordError;
    }
    return saveError ? saveError : preparation.recordError;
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
