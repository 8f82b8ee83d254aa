/*
 * Turns the argument list into one DriverOptions, or into nothing when the arguments do not make a
 * single command. One pass over the arguments fills the options and gathers everything that is not
 * an option in `paths`. The checks on combinations come after the pass, so the order of the
 * options does not matter to them. Defaults that need the whole command line, such as the number
 * of jobs, are filled in last.
 */
#include "driver/driver_options.h"

#include "compile/compile_batch.h"
#include "compile/explain/explain_language.h"

namespace brassmill {

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const without it would be visible in this file only. The text ends with its own line end, as
// main prints it unchanged.
const std::string_view kDriverUsage =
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

namespace {

// A count of compiles at once: a whole number from 1 on.
std::optional<unsigned> parseJobs(std::string_view text) {
    unsigned jobs = 0;
    for (const char c : text) {
        // The limit is tested before a digit is added, so five digits always fit: "99999" gives
        // 99999, while "100000" is refused at its sixth digit, when jobs is already 10000. This
        // also keeps the multiplication from overflowing. Signs and spaces are refused as
        // non-digits.
        if (c < '0' || c > '9' || jobs > 9999) {
            return std::nullopt;
        }
        jobs = jobs * 10 + static_cast<unsigned>(c - '0');
    }
    // Empty text never enters the loop and is refused here together with "0", so a jobs value of 0
    // in the options can only mean that --jobs was not given.
    return jobs == 0 ? std::nullopt : std::optional<unsigned>(jobs);
}

}  // namespace

std::optional<DriverOptions> parseArguments(const std::vector<std::string>& arguments) {
    DriverOptions options;
    std::string programFolder;  // as given; empty: this program's folder
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // An option that needs a value but comes last fails its own branch and ends in the "--"
        // branch below, which refuses the command line. A value is taken as it stands: in "--paste
        // --all" the plugin name is "--all".
        const bool hasValue = i + 1 < arguments.size();
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "--version")) {
            // Asked for anywhere, a text about the program is all that is done.
            options.request = argument == "--help" ? DriverRequest::Help : DriverRequest::Version;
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
            options.explainIn = explanationLanguageOfProcess();
        } else if (!optionsEnded && argument == "--deploy" && hasValue) {
            options.deployFolder = arguments[++i];
        } else if (!optionsEnded && argument == "--jobs" && hasValue) {
            const auto jobs = parseJobs(arguments[++i]);
            if (!jobs) {
                return std::nullopt;
            }
            options.jobs = *jobs;
        } else if (!optionsEnded && argument.starts_with("--")) {
            // Only two dashes mark an option, so "-x" is taken as a path. After "--" even "--all"
            // is one.
            return std::nullopt;
        } else {
            options.paths.emplace_back(argument);
        }
    }
    // A batch compiles files it names itself, with the long banner.
    options.all = options.all || options.watch;
    // A batch needs at least one path. A single compile takes at most one, and --jobs has no
    // meaning for it: "a.sma b.sma" without --all is refused.
    if (options.all ? (options.paths.empty() || options.pasteName || options.shortBanner)
                    : (options.paths.size() > 1 || options.jobs != 0)) {
        return std::nullopt;
    }
    if (!options.all && !options.paths.empty()) {
        // An empty argument still counts as a path, so empty editor text is present here, which
        // differs from no text given.
        options.editorText = options.paths.front();
    }
    // Pasted source names its own file; a short-banner compile never saves anything.
    const bool pasting = options.pasteName.has_value();
    // The equality refuses both cases at once: a paste name with editor text (true == true) and
    // neither of them (false == false). A batch has neither by now, so it must skip this test.
    if ((!options.all && pasting == options.editorText.has_value()) ||
        (pasting && options.shortBanner) || (options.shortBanner && options.saveLog)) {
        return std::nullopt;
    }
    if (!programFolder.empty()) {
        options.programFolder = ProgramFolder(programFolder);
    }
    // Filled in only after the check above, which reads a nonzero jobs as --jobs given.
    if (options.all && options.jobs == 0) {
        options.jobs = defaultBatchJobs();
    }
    return options;
}

}  // namespace brassmill
