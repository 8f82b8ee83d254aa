/*
 * Prints each log and, when logs are kept for saving, adds it to the spool that save() reads. The
 * first failed write's errno stays in writeError_, which callers check through failed() to stop
 * early. clear() starts an empty spool for the next round.
 */
#include "driver/batch_output.h"

#include <cerrno>
#include <iostream>

#include "driver/log_output.h"

namespace brassmill {

BatchOutput::BatchOutput(bool keepForSaving, const ProgramFolder& programFolder,
                         std::optional<std::size_t> explainIn)
    : programFolder_(programFolder), explainIn_(explainIn) {
    if (keepForSaving) {
        printed_.emplace();
    }
}

void BatchOutput::print(const PackedLog& log) {
    // errno is read before the spool below can change it. It may be 0, so -1 stands for no
    // failure.
    if (!writeLog(log) && writeError_ < 0) {
        writeError_ = errno;
    }
    if (printed_) {
        printed_->add(log);
    }
}

void BatchOutput::printLine(const std::string& line) {
    PackedLog log;
    log.append(line);
    print(log);
}

void BatchOutput::printItem(const BatchItem& item) {
    print(item.log);
    explainMessages(item.log, explainIn_, programFolder_, item.source);
    if (item.failure) {
        std::cerr << *item.failure << '\n';
    }
    if (item.result.recordError) {
        std::cerr << *item.result.recordError << '\n';
    }
}

void BatchOutput::save() {
    if (printed_) {
        printed_->save();
    }
}

void BatchOutput::clear() {
    if (printed_) {
        printed_.emplace();
    }
}

bool BatchOutput::reportFailure() const {
    if (failed()) {
        reportOutputFailure(writeError_);
    }
    return failed();
}

}  // namespace brassmill
