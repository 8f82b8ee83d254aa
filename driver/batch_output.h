#pragma once

// What a batch prints: each log to standard output as it comes and each plugin's error message
// to standard error; with --save-log what was printed is kept for logs.txt (in a file, not in
// memory, so a log is let go once it is printed).
#include <cstddef>
#include <optional>
#include <string>

#include "compile/compile_batch.h"
#include "compile/files/program_folder.h"
#include "compile/run/compile_log.h"
#include "driver/log_spool.h"

namespace brassmill {

class BatchOutput {
public:
    // `programFolder` must outlive this object; `explainIn` is --explain's language, if given.
    BatchOutput(bool keepForSaving, const ProgramFolder& programFolder,
                std::optional<std::size_t> explainIn);

    void print(const PackedLog& log);
    void printLine(const std::string& line);
    // The item's log, its explanations, then its error message.
    void printItem(const BatchItem& item);
    // Saves what was printed since the last clear() to logs.txt; throws UserError as
    // saveCompileLog does.
    void save();
    void clear();
    // True once a write to standard output failed.
    bool failed() const { return writeError_ >= 0; }
    // Says on standard error that the output could not be written, when so; true then.
    bool reportFailure() const;

private:
    std::optional<LogSpool> printed_;
    int writeError_ = -1;  // errno of the first write that failed
    const ProgramFolder& programFolder_;
    std::optional<std::size_t> explainIn_;
};

}  // namespace brassmill
