// brassmill-compile: one compile command of the main window, without the window.
// The log goes to standard output exactly as logs.txt would hold it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "compile/compile_batch.h"
#include "compile/compile_commands.h"
#include "compile/deploy.h"
#include "compile/explain/context_explanation.h"
#include "compile/explain/explain_language.h"
#include "compile/files/picked_source.h"
#include "compile/files/program_folder.h"
#include "compile/platform/file_services.h"
#include "compile/run/compile_log.h"
#include "compile/text/utf8_path.h"
#include "compile/user_error.h"
#include "compile/watch.h"
#include "driver/console_platform.h"
#include "driver/stop_request.h"

namespace {

constexpr std::string_view kUsage =
    "usage: brassmill-compile [--program-folder DIR] [--short-banner] [--save-log] EDITOR_TEXT\n"
    "       brassmill-compile [--program-folder DIR] [--save-log] --paste NAME < SOURCE\n"
    "       brassmill-compile [--program-folder DIR] [--save-log] --all [--jobs N] PATH...\n"
    "       brassmill-compile [--program-folder DIR] [--save-log] --watch [--jobs N] PATH...\n"
    "\n"
    "Runs one compile command: EDITOR_TEXT is the file-name editor's text (it may be empty);\n"
    "with --paste, standard input is the pasted source and NAME the plugin name.\n"
    "  --program-folder DIR  the folder holding amxxpc.exe (default: this program's folder)\n"
    "  --short-banner        the unseen keyboard button's command: short banner, no saving\n"
    "  --save-log            also save the log to logs.txt in the current directory\n"
    "  --all                 compile every PATH: a folder means each .sma file in it; prints\n"
    "                        each plugin's log in the order given, then a summary line\n"
    "  --jobs N              with --all, up to N compiles at once (default: processors)\n"
    "  --deploy DIR          also put each plugin compiled, or already compiled but not the\n"
    "                        same in DIR, into the folder DIR (a server's plugins folder)\n"
    "  --watch               as --all, then again for each plugin whose source or include\n"
    "                        files change, until stopped (Ctrl+C); --save-log keeps the\n"
    "                        last round's text\n"
    "  --explain             with any compile, explain each compiler message of a plugin's log\n"
    "                        on standard error after the log, in the language LANGUAGE,\n"
    "                        LC_ALL, LC_MESSAGES or LANG name (Russian, Ukrainian, English)\n"
    "  --help                print this text\n"
    "  --version             print the program's version\n";

// What the command line asks for: a compile, or one of the texts about the program.
enum class Request { Compile, Help, Version };

struct Options {
    Request request = Request::Compile;
    brassmill::ProgramFolder programFolder = brassmill::ProgramFolder::ofExecutable();
    bool shortBanner = false;
    bool saveLog = false;
    std::optional<std::string> pasteName;
    std::optional<std::string> editorText;
    bool all = false;
    bool watch = false;  // --all, then again on every change
    unsigned jobs = 0;   // a batch's compiles at once; not given: as many as processors
    std::vector<std::string> paths;
    std::optional<std::size_t> explainIn;     // --explain: the explanations' language
    std::optional<std::string> deployFolder;  // --deploy: where each plugin ready goes
};

// A count of compiles at once: a whole number from 1 on.
std::optional<unsigned> parseJobs(std::string_view text) {
    unsigned jobs = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || jobs > 9999) {
            return std::nullopt;
        }
        jobs = jobs * 10 + static_cast<unsigned>(c - '0');
    }
    return jobs == 0 ? std::nullopt : std::optional<unsigned>(jobs);
}

// Nothing when the arguments do not make one command.
std::optional<Options> parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    std::string programFolder;  // as given; empty: this program's folder
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "--version")) {
            // Asked for anywhere, a text about the program is all that is done.
            options.request = argument == "--help" ? Request::Help : Request::Version;
            return options;
        } else if (!optionsEnded && argument == "--program-folder" && hasValue) {
            programFolder = arguments[++i];
        } else if (!optionsEnded && argument == "--paste" && hasValue) {
            options.pasteName = arguments[++i];
        } else if (!optionsEnded && argument == "--short-banner") {
            options.shortBanner = true;
        } else if (!optionsEnded && argument == "--save-log") {
            options.saveLog = true;
        } else if (!optionsEnded && argument == "--all") {
            options.all = true;
        } else if (!optionsEnded && argument == "--watch") {
            options.watch = true;
        } else if (!optionsEnded && argument == "--explain") {
            options.explainIn = brassmill::explanationLanguageOfProcess();
        } else if (!optionsEnded && argument == "--deploy" && hasValue) {
            options.deployFolder = arguments[++i];
        } else if (!optionsEnded && argument == "--jobs" && hasValue) {
            const auto jobs = parseJobs(arguments[++i]);
            if (!jobs) {
                return std::nullopt;
            }
            options.jobs = *jobs;
        } else if (!optionsEnded && argument.starts_with("--")) {
            return std::nullopt;
        } else {
            options.paths.emplace_back(argument);
        }
    }
    // A batch compiles files it names itself, with the long banner.
    options.all = options.all || options.watch;
    if (options.all ? (options.paths.empty() || options.pasteName || options.shortBanner)
                    : (options.paths.size() > 1 || options.jobs != 0)) {
        return std::nullopt;
    }
    if (!options.all && !options.paths.empty()) {
        options.editorText = options.paths.front();
    }
    // Pasted source names its own file; a short-banner compile never saves anything.
    const bool pasting = options.pasteName.has_value();
    if ((!options.all && pasting == options.editorText.has_value()) ||
        (pasting && options.shortBanner) || (options.shortBanner && options.saveLog)) {
        return std::nullopt;
    }
    if (!programFolder.empty()) {
        options.programFolder = brassmill::ProgramFolder(programFolder);
    }
    if (options.all && options.jobs == 0) {
        options.jobs = brassmill::defaultBatchJobs();
    }
    return options;
}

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

// False when the log did not reach standard output whole. It goes out as its lines come, so a
// long log is never copied whole.
bool writeLog(const brassmill::PackedLog& log) {
    errno = 0;
    const bool written = brassmill::writeCompileLogFile(log.lines(), [](std::string_view bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    });
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

// What --all printed, kept for logs.txt in a file of the temporary folder rather than in
// memory; the file goes with this object (on POSIX at once: only the open stream holds it).
class PrintedLines {
public:
    PrintedLines() {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        std::random_device random;
        path_ = folder / ("brassmill-log-" + std::to_string(random()) + std::to_string(random()));
        errno = 0;
        if (!error) {
            file_.open(path_, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        }
        if (!file_.is_open()) {
            failure_ = "Cannot create file \"" + brassmill::utf8FromPath(path_) + "\". " +
                       (error ? error.message() : std::strerror(errno != 0 ? errno : EIO));
            return;
        }
        std::filesystem::remove(path_, error);
    }
    ~PrintedLines() {
        file_.close();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;

    void add(const brassmill::PackedLog& log) {
        const brassmill::LogLines lines = log.lines();
        fitsWindows1251_ = fitsWindows1251_ && lines.fitsWindows1251;
        lines.forEach([this](std::string_view line) {
            file_.write(line.data(), static_cast<std::streamsize>(line.size())).put('\n');
            return true;
        });
    }

    // Saves what was printed to logs.txt; throws UserError as saveCompileLog does.
    void save() {
        if (failure_) {
            throw brassmill::UserError(*failure_);
        }
        file_.flush();
        file_.seekg(0);
        brassmill::saveCompileLog({[this](const brassmill::LogLineVisitor& visit) {
                                       std::string line;
                                       while (std::getline(file_, line)) {
                                           if (!visit(line)) {
                                               return false;
                                           }
                                       }
                                       return !file_.bad();
                                   },
                                   fitsWindows1251_});
    }

private:
    std::filesystem::path path_;
    std::fstream file_;
    bool fitsWindows1251_ = true;
    std::optional<std::string> failure_;
};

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
    return deployAfter(deployment, item.source.pluginFileName(), item.result.pluginReady());
}

// What is said when the log could not be written to standard output; `error` is errno then.
void reportOutputFailure(int error) {
    std::cerr << "Cannot write the log to standard output. "
              << (error != 0 ? std::strerror(error) : "Write error") << '\n';
}

// With --explain (a language given), the explanations of the log's messages to standard error,
// in one write, so that nothing a batch reports at the same time comes between their lines.
// The log names the source copy, so its own folder is the program folder's; the picked source
// tells the folder the compiler was also given.
void explainMessages(const brassmill::PackedLog& log, std::optional<std::size_t> language,
                     const brassmill::ProgramFolder& programFolder,
                     const brassmill::PickedSource& source) {
    if (language) {
        const std::string text = brassmill::explainLogMessages(
            log.lines(), *language, brassmill::contextExplainer({programFolder, source.folder()}));
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

// The log to standard output, its explanations, then the error messages; the exit status says
// how it ended.
int finish(const brassmill::PackedLog& log, const std::vector<std::string>& errors,
           std::optional<std::size_t> explainIn, const brassmill::ProgramFolder& programFolder,
           const brassmill::PickedSource& source) {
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

// Why a compile waits (another program holds the record file's lock), so the wait is not taken
// for a hang. One write of the whole line, as compiles of a batch may say it at once.
void sayWhyWaiting(const std::string& why) {
    std::fputs((why + "\n").c_str(), stderr);
}

// What a batch prints: each log to standard output as it comes and each plugin's error message
// to standard error; with --save-log what was printed is kept for logs.txt (in a file, not in
// memory, so a log is let go once it is printed).
class BatchOutput {
public:
    BatchOutput(bool keepForSaving, const brassmill::ProgramFolder& programFolder,
                std::optional<std::size_t> explainIn)
        : programFolder_(programFolder), explainIn_(explainIn) {
        if (keepForSaving) {
            printed_.emplace();
        }
    }
    void print(const brassmill::PackedLog& log) {
        if (!writeLog(log) && writeError_ < 0) {
            writeError_ = errno;
        }
        if (printed_) {
            printed_->add(log);
        }
    }
    void printLine(const std::string& line) {
        brassmill::PackedLog log;
        log.append(line);
        print(log);
    }
    void printItem(const brassmill::BatchItem& item) {
        print(item.log);
        explainMessages(item.log, explainIn_, programFolder_, item.source);
        if (item.failure) {
            std::cerr << *item.failure << '\n';
        }
        if (item.result.recordError) {
            std::cerr << *item.result.recordError << '\n';
        }
    }
    // Saves what was printed since the last clear() to logs.txt; throws UserError as
    // saveCompileLog does.
    void save() {
        if (printed_) {
            printed_->save();
        }
    }
    void clear() {
        if (printed_) {
            printed_.emplace();
        }
    }
    // True once a write to standard output failed.
    bool failed() const { return writeError_ >= 0; }
    // Says on standard error that the output could not be written, when so; true then.
    bool reportFailure() const {
        if (failed()) {
            reportOutputFailure(writeError_);
        }
        return failed();
    }

private:
    std::optional<PrintedLines> printed_;
    int writeError_ = -1;  // errno of the first write that failed
    const brassmill::ProgramFolder& programFolder_;
    std::optional<std::size_t> explainIn_;
};

// --all: each plugin's log whole, in the order given, then the summary line; status 1 when
// anything had to be reported as an error, else 3 when a plugin failed. A stop request, or
// standard output that can take no more (a reader that went away), ends the compilers running
// and starts no more: their logs say so, and no summary follows.
int compileAll(const Options& options, const brassmill::PluginDeployment* deployment) {
    brassmill::RunControl control(options.jobs);
    BatchOutput output(options.saveLog, options.programFolder, options.explainIn);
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
            &control, sayWhyWaiting);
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
int compileOnChanges(const Options& options, const brassmill::PluginDeployment* deployment) {
    brassmill::RunControl stop(options.jobs);  // room for every compile of a round
    brassmill::cancelOnStopRequest(stop);
    BatchOutput output(options.saveLog, options.programFolder, options.explainIn);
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
    const auto options = parseArguments(brassmill::programArguments(argc, argv));
    if (!options) {
        std::cerr << kUsage;
        return kUsageError;
    }
    if (options->request != Request::Compile) {
        const std::string text = options->request == Request::Help
                                     ? std::string(kUsage)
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
    brassmill::CompileResult result;
    std::vector<std::string> errors;
    std::string editorText = options->editorText.value_or("");
    std::optional<brassmill::PickedSource> source;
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
        source.emplace(options->programFolder, editorText);
        result = brassmill::runCompilePreparation(
            {options->programFolder, banner, *source, &control, sayWhyWaiting}, log);
        if (const auto error = brassmill::finishCompile(
                result, options->saveLog, [&] { brassmill::saveCompileLog(log.lines()); })) {
            errors.push_back(*error);
        }
    } catch (const brassmill::UserError& error) {
        errors.emplace_back(error.what());  // the log so far is what the window would still show
    }
    if (!source) {
        source.emplace(options->programFolder, editorText);
    }
    const bool ready = result.pluginReady();
    const bool reported =
        finish(log, errors, options->explainIn, options->programFolder, *source) == 0;
    const int stopped = brassmill::stopRequestStatus();
    if (!(deployAfter(deploy, source->pluginFileName(), ready && stopped == 0) && reported)) {
        return kUserError;
    }
    if (stopped != 0) {
        return stopped;
    }
    return ready ? kPluginReady : kNoPluginWritten;
}
