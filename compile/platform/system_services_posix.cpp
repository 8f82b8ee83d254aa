/*
 * Finds the program's own file through /proc and realpath, and counts milliseconds on a clock that
 * setting the time of day does not move.
 */
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "compile/platform/system_services.h"

namespace brassmill {

const char kPathDelimiter = '/';

std::string programFolderOfExecutable() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without an error, so a full buffer counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return "./";
    }
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string ownPathOfStartedProgram(const std::string& fullPath) {
    // realpath allocates the result with malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(fullPath.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : fullPath;
}

std::uint32_t tickCount() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // 4294967 s and 300 ms make 4294967300, which the cast turns into 4.
    const auto ms = static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
                    static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
    return static_cast<std::uint32_t>(ms);  // wraps like the Windows tick counter
}

}  // namespace brassmill
