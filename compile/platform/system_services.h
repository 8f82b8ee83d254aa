#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brassmill {

// The platform's path delimiter: '/' on POSIX, '\\' on Windows.
extern const char kPathDelimiter;

// The characters that end a folder in a path: '/', and on Windows '\\' too.
inline std::string_view pathDelimiters() {
    return kPathDelimiter == '\\' ? std::string_view("/\\") : std::string_view("/");
}

// The folder part of a path, with its closing delimiter; empty when the path names no folder.
inline std::string folderOfPath(std::string_view path) {
    const auto delimiter = path.find_last_of(pathDelimiters());
    return delimiter == std::string_view::npos ? std::string()
                                               : std::string(path.substr(0, delimiter + 1));
}

// The file name of a path: what follows its last delimiter (the whole path when none).
inline std::string_view fileNameOfPath(std::string_view path) {
    const auto delimiter = path.find_last_of(pathDelimiters());
    return delimiter == std::string_view::npos ? path : path.substr(delimiter + 1);
}

// The folder of the running executable, ending with the path delimiter.
std::string programFolderOfExecutable();

// The path by which a program started from the full path finds its own file: on POSIX the file
// itself with every symbolic link on the way followed (as /proc/self/exe names it), on Windows
// the path as started. The path as given when a link on the way cannot be followed.
std::string ownPathOfStartedProgram(const std::string& fullPath);

// A millisecond tick counter that wraps around at 2^32; only differences mean anything.
std::uint32_t tickCount();

}  // namespace brassmill
