#pragma once

#include <cstdint>
#include <string_view>

#include "compile/run/compile_log.h"
#include "compile/run/compile_request.h"

namespace brassmill {

// The line a compile that was cancelled logs.
inline constexpr std::string_view kCompileCancelled = "// Compile cancelled.";

// One compile of the request's picked source: brings the source into the program folder, writes
// the header, skips a plugin compiled from this very source and these very include files before
// while the plugin file that compile wrote is still there (as the request's records hold, or
// compile.dat when it gives none), and otherwise runs the compiler in the program folder and logs
// its lines (less its banner) as they come, and the compile time. Only appends to the log, and
// neither looks at the request's banner nor stores a record. Failures while the compiler runs
// become the log line "// Internal error."; a failure before that (a copy that cannot be made)
// is thrown as UserError. The request's control can end the compiler from outside; what it
// printed until then is still logged, followed by "// Compile cancelled." when the cancel ended
// it.
CompileResult CompilePlugin(const CompileRequest& request, CompileLog& log);

// Whole seconds shown for a compile between two tick counts, rounded half to even.
// The ticks are taken modulo 2^32, so one wrap of the counter between them does no harm.
long long compileSeconds(std::uint32_t startTick, std::uint32_t endTick);

}  // namespace brassmill
