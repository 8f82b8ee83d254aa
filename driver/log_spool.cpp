/*
 * Keeps printed logs in a temporary file, one line after another, and reads them back to fill
 * logs.txt. The constructor only records a failure to open the file, and save() throws it. Reading
 * to the end leaves the stream unable to take more, so further logs need a new spool.
 */
#include "driver/log_spool.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>
#include <system_error>

#include "compile/compile_commands.h"
#include "compile/text/utf8_path.h"
#include "compile/user_error.h"

namespace brassmill {

LogSpool::LogSpool() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    std::random_device random;
    path_ = folder / ("brassmill-log-" + std::to_string(random()) + std::to_string(random()));
    // Opening a stream need not set errno; if it stays 0, EIO supplies the message.
    errno = 0;
    if (!error) {
        file_.open(path_, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    }
    if (!file_.is_open()) {
        failure_ = "Cannot create file \"" + utf8FromPath(path_) + "\". " +
                   (error ? error.message() : std::strerror(errno != 0 ? errno : EIO));
        return;
    }
    std::filesystem::remove(path_, error);
}

LogSpool::~LogSpool() {
    // Closed first, because Windows may refuse to remove an open file.
    file_.close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void LogSpool::add(const PackedLog& log) {
    const LogLines lines = log.lines();
    // One log that does not fit settles it for the whole saved text.
    fitsWindows1251_ = fitsWindows1251_ && lines.fitsWindows1251;
    lines.forEach([this](std::string_view line) {
        file_.write(line.data(), static_cast<std::streamsize>(line.size())).put('\n');
        return true;
    });
}

void LogSpool::save() {
    if (failure_) {
        throw UserError(*failure_);
    }
    file_.flush();
    file_.seekg(0);
    saveCompileLog({[this](const LogLineVisitor& visit) {
                        std::string line;
                        while (std::getline(file_, line)) {
                            if (!visit(line)) {
                                return false;
                            }
                        }
                        // getline stops at the end of the file and on an error alike; badbit marks
                        // the error, including a write that failed earlier in add().
                        return !file_.bad();
                    },
                    fitsWindows1251_});
}

}  // namespace brassmill
