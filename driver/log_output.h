#pragma once

// What the driver writes to its standard streams about a compile: the log to standard output,
// and to standard error the log's explanations and what kept the log from being written.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "compile/files/picked_source.h"
#include "compile/files/program_folder.h"
#include "compile/run/compile_log.h"

namespace brassmill {

// False when the log did not reach standard output whole; errno then tells why. It goes out as
// its lines come, so a long log is never copied whole.
bool writeLog(const PackedLog& log);

// Says that the log could not be written to standard output; `error` is errno then (0: unknown).
void reportOutputFailure(int error);

// With --explain (a language given), the explanations of the log's messages to standard error,
// in one write, so that nothing a batch reports at the same time comes between their lines.
// The log names the source copy, so its own folder is the program folder's; the picked source
// tells the folder the compiler was also given.
void explainMessages(const PackedLog& log, std::optional<std::size_t> language,
                     const ProgramFolder& programFolder, const PickedSource& source);

// Why a compile waits (another program holds the record file's lock), so the wait is not taken
// for a hang. One write of the whole line, as compiles of a batch may say it at once.
void sayWhyWaiting(const std::string& why);

}  // namespace brassmill
