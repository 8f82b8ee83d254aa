#pragma once

// The driver's compile commands. Each prints the logs to standard output and what went wrong to
// standard error, places the plugins ready into the deploy folder when one is given, and answers
// the exit status (driver/exit_status.h).
#include "compile/deploy.h"
#include "driver/driver_options.h"

namespace brassmill {

// One compile of the editor text, or of pasted source read from standard input: its log, its
// explanations, then its error messages; 0 when the plugin is ready, 3 when the compile gave
// none, 1 when anything had to be reported, a stop request's status when one came.
int compileSingle(const DriverOptions& options, const PluginDeployment* deployment);

// --all: each plugin's log whole, in the order given, then the summary line; status 1 when
// anything had to be reported as an error, else 3 when a plugin failed. A stop request, or
// standard output that can take no more (a reader that went away), ends the compilers running
// and starts no more: their logs say so, and no summary follows.
int compileAll(const DriverOptions& options, const PluginDeployment* deployment);

// --watch: what --all prints, then a round like it for each change, until a stop request ends
// it (a running compiler with it) and its status is the exit status; 1 when it could not start
// or its output could not be written.
int compileOnChanges(const DriverOptions& options, const PluginDeployment* deployment);

}  // namespace brassmill
