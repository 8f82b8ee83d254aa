#include "compile/compile_run.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "compile/compile_record.h"
#include "compile/console_runner.h"
#include "compile/file_services.h"
#include "compile/system_services.h"
#include "compile/windows_1251.h"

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

// One argument of the compiler's command line. A double quote inside would end the quoting
// early and let a file name add arguments of its own, so such a name is not passed on.
std::string quotedArgument(std::string_view text) {
    if (text.find('"') != std::string_view::npos) {
        throw std::invalid_argument("a double quote in a compiler argument");
    }
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    // Windows reads backslashes just before a quote as escaping it, and doubled ones as
    // themselves: the program folder alone (the empty plugin name) ends with one.
    if (kPathDelimiter == '\\') {
        const auto lastOther = text.find_last_not_of('\\');
        quoted.append(text.size() - (lastOther == std::string_view::npos ? 0 : lastOther + 1),
                      '\\');
    }
    quoted += '"';
    return quoted;
}

// Brings the chosen source into the program folder, replacing an older copy, so that an edited
// plugin is compiled as it is now. Failure goes unreported: whatever stands there is compiled.
void copySource(std::string_view editorText, const std::string& sourceCopy) {
    const std::string source(withoutEnclosingQuotes(editorText));
    if (fileExists(source) && !sameFile(source, sourceCopy)) {
        copyFileReplacing(source, sourceCopy);
    }
}

}  // namespace

std::string pluginFileName(std::string_view editorText) {
    const auto delimiter = editorText.find_last_of("/\\:");
    std::string_view name =
        delimiter == std::string_view::npos ? editorText : editorText.substr(delimiter + 1);
    if (!name.empty() && name.back() == '"') {
        name.remove_suffix(1);
    }
    return std::string(name);
}

std::string compiledFileName(std::string_view pluginFileName) {
    return std::string(pluginFileName.substr(0, pluginFileName.rfind('.'))) + ".amxx";
}

long long compileSeconds(std::uint32_t startTick, std::uint32_t endTick) {
    const std::uint32_t elapsedMs = endTick - startTick;
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<long long>(std::nearbyint(elapsedMs / 1000.0));
}

CompileResult CompilePlugin(const std::string& programFolder, std::string_view editorText,
                            CompileLog& log) {
    CompileResult result;
    result.pluginFileName = pluginFileName(editorText);
    const std::string& name = result.pluginFileName;
    const std::string sourceCopy = programFolder + name;
    const std::string outputPath =
        programFolder + std::string(kOutputFolder) + kPathDelimiter + compiledFileName(name);

    copySource(editorText, sourceCopy);
    result.sourceStamp = fileModificationStamp(sourceCopy);

    log.append(kHeaderRule);
    log.append(std::string(kPluginNameLabel) + name);
    log.append(kHeaderRule);

    if (fileModificationStamp(outputPath) != -1 &&
        GetAgeFromDat(programFolder, name) == result.sourceStamp) {
        log.append(kAlreadyCompiled);
        log.append(kAlreadyCompiledRule);
        result.outcome = CompileOutcome::AlreadyCompiled;
        return result;
    }

    try {
        const std::uint32_t startTick = tickCount();
        const std::string commandLine =
            quotedArgument(programFolder + std::string(kCompilerFileName)) + ' ' +
            quotedArgument(sourceCopy) + ' ' + quotedArgument("-o" + outputPath);
        const auto outputBefore = fileVersion(outputPath);
        std::vector<std::string> captured;
        if (!GetConsoleOutput(commandLine, captured)) {
            log.append(kInternalError);
            result.outcome = CompileOutcome::CompilerNotStarted;
            return result;
        }
        const std::uint32_t endTick = tickCount();
        const auto outputAfter = fileVersion(outputPath);
        result.outputWritten = outputAfter.has_value() && outputAfter != outputBefore;

        for (std::size_t i = kCompilerBannerLines; i < captured.size(); ++i) {
            log.append("// " + decodeWindows1251(captured[i]));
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
