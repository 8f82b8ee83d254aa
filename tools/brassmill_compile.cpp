// brassmill-compile: one compile command of the main window, without the window.
// The log goes to standard output exactly as logs.txt would hold it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/compile_commands.h"
#include "compile/compile_log.h"
#include "compile/file_services.h"
#include "compile/system_services.h"
#include "compile/user_error.h"
#include "tools/console_platform.h"
#include "tools/stop_request.h"

namespace {

constexpr std::string_view kUsage =
    "usage: brassmill-compile [--program-folder DIR] [--short-banner] [--save-log] EDITOR_TEXT\n"
    "       brassmill-compile [--program-folder DIR] [--save-log] --paste NAME < SOURCE\n"
    "\n"
    "Runs one compile command: EDITOR_TEXT is the file-name editor's text (it may be empty);\n"
    "with --paste, standard input is the pasted source and NAME the plugin name.\n"
    "  --program-folder DIR  the folder holding amxxpc.exe (default: this program's folder)\n"
    "  --short-banner        the unseen keyboard button's command: short banner, no saving\n"
    "  --save-log            also save the log to logs.txt in the current directory\n";

struct Options {
    std::string programFolder;
    bool shortBanner = false;
    bool saveLog = false;
    std::optional<std::string> pasteName;
    std::optional<std::string> editorText;
};

// Nothing when the arguments do not make one command.
std::optional<Options> parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--program-folder" && hasValue) {
            options.programFolder = arguments[++i];
        } else if (!optionsEnded && argument == "--paste" && hasValue) {
            options.pasteName = arguments[++i];
        } else if (!optionsEnded && argument == "--short-banner") {
            options.shortBanner = true;
        } else if (!optionsEnded && argument == "--save-log") {
            options.saveLog = true;
        } else if (!optionsEnded && argument.starts_with("--")) {
            return std::nullopt;
        } else if (!options.editorText) {
            options.editorText = std::string(argument);
        } else {
            return std::nullopt;
        }
    }
    // Pasted source names its own file; a short-banner compile never saves anything.
    const bool pasting = options.pasteName.has_value();
    if (pasting == options.editorText.has_value() || (pasting && options.shortBanner) ||
        (options.shortBanner && options.saveLog)) {
        return std::nullopt;
    }
    if (options.programFolder.empty()) {
        options.programFolder = brassmill::programFolderOfExecutable();
    } else {
        // The program folder is always a full path ending with the delimiter, and without "."
        // or ".." steps, as Windows makes every full path.
        const std::u8string normal =
            brassmill::pathFromUtf8(brassmill::absolutePath(options.programFolder))
                .lexically_normal()
                .u8string();
        options.programFolder.assign(normal.begin(), normal.end());
        if (options.programFolder.back() != '/' && options.programFolder.back() != '\\') {
            options.programFolder += brassmill::kPathDelimiter;
        }
    }
    return options;
}

// Exit statuses a script can act on.
constexpr int kPluginReady = 0;      // compiled now, or already compiled
constexpr int kUserError = 1;        // what the window program would show in its error box
constexpr int kUsageError = 2;       // a wrong command line
constexpr int kNoPluginWritten = 3;  // the compile ran and gave no plugin that can be trusted

// Reads standard input to its end; nothing when it cannot be read (a folder, a closed
// descriptor), which is not the same as an empty paste.
std::optional<std::string> readStandardInput() {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
        bytes.append(buffer, got);
        if (got < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(stdin)) {
        return std::nullopt;
    }
    return bytes;
}

// False when the log did not reach standard output whole.
bool writeLog(const brassmill::LineListLog& log) {
    const std::string bytes = brassmill::compileLogFileBytes(log.lines);
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

// The log to standard output, then the error messages; the exit status says how it ended.
int finish(const brassmill::LineListLog& log, const std::vector<std::string>& errors) {
    const bool logWritten = writeLog(log);
    const int writeError = errno;
    for (const std::string& message : errors) {
        std::cerr << message << '\n';
    }
    if (!logWritten) {
        std::cerr << "Cannot write the log to standard output. "
                  << (writeError != 0 ? std::strerror(writeError) : "Write error") << '\n';
        return 1;
    }
    return errors.empty() ? kPluginReady : kUserError;
}

}  // namespace

int main(int argc, char** argv) {
    // The log is Windows-1251 bytes with CR LF line ends, and pasted source keeps its own.
    brassmill::useBinaryStandardStreams();
    const auto options = parseArguments(brassmill::programArguments(argc, argv));
    if (!options) {
        std::cerr << kUsage;
        return kUsageError;
    }
    brassmill::RunControl control;
    brassmill::LineListLog log;
    brassmill::CompileResult run;
    bool compiled = false;
    std::vector<std::string> errors;
    try {
        std::string editorText = options->editorText.value_or("");
        if (options->pasteName) {
            std::string pluginName = *options->pasteName;
            const auto source = readStandardInput();
            if (!source) {
                const int readError = errno;
                std::cerr << "Cannot read the pasted source from standard input. "
                          << (readError != 0 ? std::strerror(readError) : "Read error") << '\n';
                return 1;
            }
            editorText = brassmill::writePastedSource(options->programFolder, pluginName, *source);
        }
        const auto banner =
            options->shortBanner ? brassmill::Banner::Short : brassmill::Banner::Long;
        // From here on a stop ends the compiler rather than us (before, nothing needs ending, and
        // a stop while standard input is read ends the driver at once, as usual).
        brassmill::cancelOnStopRequest(control);
        const auto preparation = brassmill::runCompilePreparation(
            options->programFolder, banner, editorText, log, &control, &run);
        compiled = preparation.logReady;
        // The log is saved before a record that could not be stored is reported, as the window
        // shows it first.
        if (compiled && options->saveLog) {
            try {
                brassmill::saveCompileLog(log.lines);
            } catch (const brassmill::UserError& error) {
                errors.emplace_back(error.what());
            }
        }
        if (preparation.recordError) {
            errors.push_back(*preparation.recordError);
        }
    } catch (const brassmill::UserError& error) {
        errors.emplace_back(error.what());  // the log so far is what the window would still show
    }
    if (finish(log, errors) != 0) {
        return kUserError;
    }
    if (const int stopped = brassmill::stopRequestStatus(); stopped != 0) {
        return stopped;
    }
    const bool pluginReady =
        compiled && (run.outcome == brassmill::CompileOutcome::AlreadyCompiled ||
                     (run.outcome == brassmill::CompileOutcome::Compiled && run.pluginCompiled()));
    return pluginReady ? kPluginReady : kNoPluginWritten;
}
