#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compile/files/picked_source.h"
#include "compile/files/program_folder.h"
#include "compile/platform/console_runner.h"
#include "compile/run/compile_log.h"
#include "compile/run/compile_request.h"

// Compiling many plugins in one go: every source gets the whole compile a compile button gives
// it, several at once, and the logs come back in the order the sources were named.
namespace brassmill {

// The plugin sources that the paths name, each as a full path: a folder gives every file in it
// whose name ends with ".sma" (in any letter case), in name order; anything else is taken as
// given. Throws UserError "Cannot read the folder \"<path>\"." when a folder cannot be listed.
std::vector<std::string> batchSources(const std::vector<std::string>& paths);

struct BatchItem {
    PickedSource source;  // its path is the source's full path, the editor text of its compile
    PackedLog log;        // the whole log, as one compile of the source gives it
    // How the compile ended (its record's error too); NotRun when `failure` ended it first.
    CompileResult result;
    // What ended the compile before it ran (a copy that could not be made), as the error box
    // would show it.
    std::optional<std::string> failure;
};

struct BatchSummary {
    std::size_t compiled = 0;
    std::size_t alreadyCompiled = 0;
    std::size_t failed = 0;
    std::size_t errors = 0;  // items with an error message: a failure or a record's error
    std::size_t notRun = 0;  // sources left alone (and not reported) once the batch was cancelled
};

// The number of compiles run at once when none is asked for: the number of processors.
unsigned defaultBatchJobs();

// Compiles every source with the long banner, up to `jobs` at once, in the program folder.
// Sources that share a copy, a record or a plugin (plugin file names alike but for letter case
// or extension) are compiled one after the other, in the order given. `report` is called on the
// calling thread for each item in the order given, as soon as it and every item before it have
// ended. Records are stored one at a time within the process; compile.dat is read once.
// Compiles run ahead of the reports by at most twice `jobs`, so a slow reader holds them back.
// Every compile runs under `control`, when given, and no more run at once than it has room for:
// its cancel, from any thread or a signal handler, ends the compilers that run, each of those
// compiles logs its cancel and records nothing, no further source is compiled or reported
// (counted in notRun), and the call returns once those compiles and the ones already done are
// reported, however many sources wait. A report that throws ends the batch the same way, but
// the compilers running are let end by themselves; then the exception goes on. `notice` hears,
// from the compiling threads, why a compile has been waiting for a while.
BatchSummary compileBatch(const ProgramFolder& programFolder,
                          const std::vector<std::string>& sources, unsigned jobs,
                          const std::function<void(const BatchItem&)>& report,
                          RunControl* control = nullptr, const WaitNotice& notice = {});

// The line that closes a batch's output: "<n> compiled, <n> already compiled, <n> failed."
std::string batchSummaryLine(const BatchSummary& summary);

}  // namespace brassmill
