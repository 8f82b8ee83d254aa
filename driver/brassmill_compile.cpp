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

#include "compile/compile_batch.h"
#include "compile/compile_commands.h"
#include "compile/deploy.h"
#include "compile/files/program_folder.h"
#include "compile/platform/file_services.h"
#include "compile/run/compile_log.h"
#include "compile/run/compile_run.h"
#include "compile/user_error.h"
#include "compile/watch.h"
#include "driver/batch_output.h"
#include "driver/console_platform.h"
#include "driver/driver_options.h"
#include "driver/log_output.h"
#include "driver/stop_request.h"

namespace {

// Exit statuses a script can act on.
constexpr int kPluginReady = 0;      // compiled now, or already compiled (or the text asked for)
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

// With --deploy, places the plugin of one compile and says so on standard error; false when it
// could not be placed.
bool deployAfter(const brassmill::PluginDeployment* deployment, std::string_view pluginFileName,
                 bool pluginReady) {
    const auto note = deployment != nullptr ? deployment->afterCompile(pluginFileName, pluginReady)
                                            : std::nullopt;
    if (note) {
        std::cerr << note->message << '\n';
    }
    return !note || !note->failed;
}

bool deployAfter(const brassmill::PluginDeployment* deployment, const brassmill::BatchItem& item) {
    return deployAfter(deployment, brassmill::pluginFileName(item.source),
                       item.verdict != brassmill::BatchVerdict::Failed);
}

// The log to standard output, its explanations, then the error messages; the exit status says
// how it ended.
int finish(const brassmill::PackedLog& log, const std::vector<std::string>& errors,
           std::optional<std::size_t> explainIn, const brassmill::ProgramFolder& programFolder,
           std::string_view editorText) {
    const bool logWritten = brassmill::writeLog(log);
    const int writeError = errno;
    brassmill::explainMessages(log, explainIn, programFolder, editorText);
    for (const std::string& message : errors) {
        std::cerr << message << '\n';
    }
    if (!logWritten) {
        brassmill::reportOutputFailure(writeError);
        return kUserError;
    }
    return errors.empty() ? kPluginReady : kUserError;
}

// --all: each plugin's log whole, in the order given, then the summary line; status 1 when
// anything had to be reported as an error, else 3 when a plugin failed. A stop request, or
// standard output that can take no more (a reader that went away), ends the compilers running
// and starts no more: their logs say so, and no summary follows.
int compileAll(const brassmill::DriverOptions& options,
               const brassmill::PluginDeployment* deployment) {
    brassmill::RunControl control(options.jobs);
    brassmill::BatchOutput output(options.saveLog, options.programFolder, options.explainIn);
    brassmill::BatchSummary summary;
    bool deployFailed = false;
    try {
        const auto sources = brassmill::batchSources(options.paths);
        brassmill::cancelOnStopRequest(control);
        summary = brassmill::compileBatch(
            options.programFolder, sources, options.jobs,
            [&](const brassmill::BatchItem& item) {
                output.printItem(item);
                deployFailed = !deployAfter(deployment, item) || deployFailed;
                if (output.failed()) {
                    control.cancel();  // nobody reads what the batch would tell
                }
            },
            &control, brassmill::sayWhyWaiting);
        if (!control.cancelled()) {
            output.printLine(brassmill::batchSummaryLine(summary));
        }
        if (options.saveLog) {
            output.save();
        }
    } catch (const brassmill::UserError& error) {
        std::cerr << error.what() << '\n';
        return kUserError;
    }
    if (output.reportFailure()) {
        return kUserError;
    }
    if (const int stopped = brassmill::stopRequestStatus(); stopped != 0) {
        return stopped;
    }
    return summary.errors != 0 || deployFailed ? kUserError
           : summary.failed != 0               ? kNoPluginWritten
                                               : kPluginReady;
}

// --watch: what --all prints, then a round like it for each change, until a stop request ends
// it (a running compiler with it) and its status is the exit status; 1 when it could not start
// or its output could not be written.
int compileOnChanges(const brassmill::DriverOptions& options,
                     const brassmill::PluginDeployment* deployment) {
    brassmill::RunControl stop(options.jobs);  // room for every compile of a round
    brassmill::cancelOnStopRequest(stop);
    brassmill::BatchOutput output(options.saveLog, options.programFolder, options.explainIn);
    brassmill::WatchReport report;
    report.item = [&](const brassmill::BatchItem& item) {
        output.printItem(item);
        deployAfter(deployment, item);  // a failure is told, and the watch goes on
        if (output.failed()) {
            stop.cancel();  // nobody reads what the watch would tell
        }
    };
    report.roundEnded = [&](const brassmill::BatchSummary& summary) {
        output.printLine(brassmill::batchSummaryLine(summary));
        if (options.saveLog) {
            try {
                output.save();
            } catch (const brassmill::UserError& error) {
                std::cerr << error.what() << '\n';
            }
        }
        output.clear();
        if (output.failed()) {
            stop.cancel();
        }
    };
    report.problem = [](const std::string& message) { std::cerr << message << '\n'; };
    try {
        brassmill::watchAndCompile(options.programFolder, options.paths, options.jobs, stop,
                                   report);
    } catch (const brassmill::UserError& error) {
        std::cerr << error.what() << '\n';
        return kUserError;
    }
    if (output.reportFailure()) {
        return kUserError;
    }
    return brassmill::stopRequestStatus();
}

}  // namespace

int main(int argc, char** argv) {
    // The log is Windows-1251 bytes with CR LF line ends, and pasted source keeps its own.
    brassmill::useBinaryStandardStreams();
    // Standard output that can take no more is reported, as any failed write is, rather than
    // ending the driver silently (and leaving its compilers running).
    brassmill::failWritesToClosedPipes();
    const auto options = brassmill::parseArguments(brassmill::programArguments(argc, argv));
    if (!options) {
        std::cerr << brassmill::kDriverUsage;
        return kUsageError;
    }
    if (options->request != brassmill::DriverRequest::Compile) {
        const std::string text = options->request == brassmill::DriverRequest::Help
                                     ? std::string(brassmill::kDriverUsage)
                                     : std::string("brassmill-compile ") + BRASSMILL_VERSION + "\n";
        std::cout << text << std::flush;
        return std::cout ? kPluginReady : kUserError;
    }
    // A folder that cannot take the plugins is known before anything compiles.
    std::optional<brassmill::PluginDeployment> deployment;
    if (options->deployFolder) {
        try {
            deployment.emplace(options->programFolder, *options->deployFolder);
        } catch (const brassmill::UserError& error) {
            std::cerr << error.what() << '\n';
            return kUserError;
        }
    }
    const brassmill::PluginDeployment* const deploy = deployment ? &*deployment : nullptr;
    if (options->watch) {
        return compileOnChanges(*options, deploy);
    }
    if (options->all) {
        return compileAll(*options, deploy);
    }
    brassmill::RunControl control;
    brassmill::PackedLog log;
    brassmill::CompileResult run;
    bool compiled = false;
    std::vector<std::string> errors;
    std::string editorText = options->editorText.value_or("");
    try {
        if (options->pasteName) {
            const auto source = readStandardInput();
            if (!source) {
                const int readError = errno;
                std::cerr << "Cannot read the pasted source from standard input. "
                          << (readError != 0 ? std::strerror(readError) : "Read error") << '\n';
                return kUserError;
            }
            editorText =
                brassmill::writePastedSource(options->programFolder, *options->pasteName, *source);
        }
        const auto banner =
            options->shortBanner ? brassmill::Banner::Short : brassmill::Banner::Long;
        // From here on a stop ends the compiler rather than us (before, nothing needs ending, and
        // a stop while standard input is read ends the driver at once, as usual).
        brassmill::cancelOnStopRequest(control);
        const auto preparation =
            brassmill::runCompilePreparation(options->programFolder, banner, editorText, log,
                                             &control, &run, brassmill::sayWhyWaiting);
        compiled = preparation.logReady;
        if (const auto error = brassmill::finishCompile(preparation, options->saveLog,
                                                        [&] { brassmill::saveCompileLog(log); })) {
            errors.push_back(*error);
        }
    } catch (const brassmill::UserError& error) {
        errors.emplace_back(error.what());  // the log so far is what the window would still show
    }
    const bool ready = compiled && run.pluginReady();
    const bool reported =
        finish(log, errors, options->explainIn, options->programFolder, editorText) == 0;
    const int stopped = brassmill::stopRequestStatus();
    if (!(deployAfter(deploy, run.pluginFileName, ready && stopped == 0) && reported)) {
        return kUserError;
    }
    if (stopped != 0) {
        return stopped;
    }
    return ready ? kPluginReady : kNoPluginWritten;
}
