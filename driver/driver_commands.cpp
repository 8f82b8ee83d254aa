#include "driver/driver_commands.h"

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
#include "compile/run/compile_log.h"
#include "compile/user_error.h"
#include "compile/watch.h"
#include "driver/batch_output.h"
#include "driver/exit_status.h"
#include "driver/log_output.h"
#include "driver/stop_request.h"

namespace brassmill {
namespace {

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
bool deployAfter(const PluginDeployment* deployment, std::string_view pluginFileName,
                 bool pluginReady, std::string_view pluginDigest) {
    const auto note = deployment != nullptr
                          ? deployment->afterCompile(pluginFileName, pluginReady, pluginDigest)
                          : std::nullopt;
    if (note) {
        std::cerr << note->message << '\n';
    }
    return !note || !note->failed;
}

bool deployAfter(const PluginDeployment* deployment, const BatchItem& item) {
    return deployAfter(deployment, item.source.pluginFileName(), item.result.pluginReady(),
                       item.result.pluginDigest);
}

// The log to standard output, its explanations, then the error messages; the exit status says
// how it ended.
int finish(const PackedLog& log, const std::vector<std::string>& errors,
           std::optional<std::size_t> explainIn, const ProgramFolder& programFolder,
           const PickedSource& source) {
    const bool logWritten = writeLog(log);
    const int writeError = errno;
    explainMessages(log, explainIn, programFolder, source);
    for (const std::string& message : errors) {
        std::cerr << message << '\n';
    }
    if (!logWritten) {
        reportOutputFailure(writeError);
        return kUserError;
    }
    return errors.empty() ? kPluginReady : kUserError;
}

}  // namespace

int compileSingle(const DriverOptions& options, const PluginDeployment* deployment) {
    RunControl control;
    PackedLog log;
    CompileResult result;
    std::vector<std::string> errors;
    std::string editorText = options.editorText.value_or("");
    std::optional<PickedSource> picked;
    try {
        if (options.pasteName) {
            const auto source = readStandardInput();
            if (!source) {
                const int readError = errno;
                std::cerr << "Cannot read the pasted source from standard input. "
                          << (readError != 0 ? std::strerror(readError) : "Read error") << '\n';
                return kUserError;
            }
            editorText = writePastedSource(options.programFolder, *options.pasteName, *source);
        }
        const auto banner = options.shortBanner ? Banner::Short : Banner::Long;
        // From here on a stop ends the compiler rather than us (before, nothing needs ending, and
        // a stop while standard input is read ends the driver at once, as usual).
        cancelOnStopRequest(control);
        picked.emplace(options.programFolder, editorText);
        result = runCompilePreparation(
            {options.programFolder, banner, *picked, &control, sayWhyWaiting}, log);
        if (const auto error =
                finishCompile(result, options.saveLog, [&] { saveCompileLog(log.lines()); })) {
            errors.push_back(*error);
        }
    } catch (const UserError& error) {
        errors.emplace_back(error.what());  // the log so far is what the window would still show
    }
    if (!picked) {
        picked.emplace(options.programFolder, editorText);
    }
    const bool ready = result.pluginReady();
    const bool reported =
        finish(log, errors, options.explainIn, options.programFolder, *picked) == 0;
    const int stopped = stopRequestStatus();
    if (!(deployAfter(deployment, picked->pluginFileName(), ready && stopped == 0,
                      result.pluginDigest) &&
          reported)) {
        return kUserError;
    }
    if (stopped != 0) {
        return stopped;
    }
    return ready ? kPluginReady : kNoPluginWritten;
}

int compileAll(const DriverOptions& options, const PluginDeployment* deployment) {
    RunControl control(options.jobs);
    BatchOutput output(options.saveLog, options.programFolder, options.explainIn);
    BatchSummary summary;
    bool deployFailed = false;
    try {
        const auto sources = batchSources(options.paths);
        cancelOnStopRequest(control);
        summary = compileBatch(
            options.programFolder, sources, options.jobs,
            [&](const BatchItem& item) {
                output.printItem(item);
                deployFailed = !deployAfter(deployment, item) || deployFailed;
                if (output.failed()) {
                    control.cancel();  // nobody reads what the batch would tell
                }
            },
            &control, sayWhyWaiting);
        if (!control.cancelled()) {
            output.printLine(batchSummaryLine(summary));
        }
        if (options.saveLog) {
            output.save();
        }
    } catch (const UserError& error) {
        std::cerr << error.what() << '\n';
        return kUserError;
    }
    if (output.reportFailure()) {
        return kUserError;
    }
    if (const int stopped = stopRequestStatus(); stopped != 0) {
        return stopped;
    }
    return summary.errors != 0 || deployFailed ? kUserError
           : summary.failed != 0               ? kNoPluginWritten
                                               : kPluginReady;
}

int compileOnChanges(const DriverOptions& options, const PluginDeployment* deployment) {
    RunControl stop(options.jobs);  // room for every compile of a round
    cancelOnStopRequest(stop);
    BatchOutput output(options.saveLog, options.programFolder, options.explainIn);
    WatchReport report;
    report.item = [&](const BatchItem& item) {
        output.printItem(item);
        deployAfter(deployment, item);  // a failure is told, and the watch goes on
        if (output.failed()) {
            stop.cancel();  // nobody reads what the watch would tell
        }
    };
    report.roundEnded = [&](const BatchSummary& summary) {
        output.printLine(batchSummaryLine(summary));
        if (options.saveLog) {
            try {
                output.save();
            } catch (const UserError& error) {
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
        watchAndCompile(options.programFolder, options.paths, options.jobs, stop, report);
    } catch (const UserError& error) {
        std::cerr << error.what() << '\n';
        return kUserError;
    }
    if (output.reportFailure()) {
        return kUserError;
    }
    return stopRequestStatus();
}

}  // namespace brassmill
