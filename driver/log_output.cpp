/*
 * Writes a compile's log to standard output and what is said about it to standard error; writeLog
 * leaves the reason for a failure in errno, to be read before another call changes it.
 */
#include "driver/log_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "compile/explain/context_explanation.h"

namespace brassmill {

bool writeLog(const PackedLog& log) {
    // Without this, a failure that sets no errno would be reported with the reason of some earlier
    // call.
    errno = 0;
    const bool written = writeCompileLogFile(log.lines(), [](std::string_view bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    });
    // The flush comes first and runs even after a failed write, as buffered bytes may fail only
    // here.
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

void reportOutputFailure(int error) {
    std::cerr << "Cannot write the log to standard output. "
              << (error != 0 ? std::strerror(error) : "Write error") << '\n';
}

void explainMessages(const PackedLog& log, std::optional<std::size_t> language,
                     const ProgramFolder& programFolder, const PickedSource& source) {
    if (language) {
        const std::string text = explainLogMessages(
            log.lines(), *language, contextExplainer({programFolder, source.folder()}));
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

void sayWhyWaiting(const std::string& why) {
    std::fputs((why + "\n").c_str(), stderr);
}

}  // namespace brassmill
