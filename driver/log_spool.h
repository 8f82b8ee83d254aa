#pragma once

// What a batch printed, kept for logs.txt in a file of the temporary folder rather than in
// memory, so a long run's logs are let go once they are printed.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "compile/run/compile_log.h"

namespace brassmill {

// The file goes with this object (on POSIX at once: only the open stream holds it). One that
// cannot be made is told by save(), so a run that never saves never fails for it.
class LogSpool {
public:
    LogSpool();
    ~LogSpool();
    LogSpool(const LogSpool&) = delete;
    LogSpool& operator=(const LogSpool&) = delete;

    // Keeps the log's lines after those kept before.
    void add(const PackedLog& log);

    // Saves what was kept to logs.txt; throws UserError as saveCompileLog does, and
    // "Cannot create file \"<spool>\". <reason>" when the spool could not be made.
    void save();

private:
    std::filesystem::path path_;
    std::fstream file_;
    bool fitsWindows1251_ = true;
    std::optional<std::string> failure_;
};

}  // namespace brassmill
