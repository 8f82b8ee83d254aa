#pragma once

#include <string>
#include <string_view>

namespace brassmill {

// The compiler's file name, on every platform.
inline constexpr std::string_view kCompilerFileName = "amxxpc.exe";
// The folder under the program folder where the compiler writes the compiled plugins.
inline constexpr std::string_view kOutputFolder = "compiled";
// The record file of the compiles (see compile_record.h).
inline constexpr std::string_view kRecordFileName = "compile.dat";

// The folder's full path without "." or ".." steps, ending with the delimiter.
std::string normalFolder(const std::string& path);

// The plugin file name with its extension (from the last '.') replaced by ".amxx".
std::string compiledFileName(std::string_view pluginFileName);

// The folder that holds the compiler, the source copies, the record file and the compiled
// folder. Its path is always full, has no "." or ".." steps and ends with the delimiter (as
// Windows makes every full path), whatever it was made from, so the paths built on it are full
// too and name each file one way.
class ProgramFolder {
public:
    // A relative path is taken from the current directory, once, here; "." and ".." steps are
    // taken lexically (a link in the path is not followed). On Windows '/' becomes '\\'.
    explicit ProgramFolder(const std::string& path);

    // The folder of the running executable.
    static ProgramFolder ofExecutable();

    // The folder's path as text, ending with the delimiter.
    const std::string& path() const { return path_; }

    // The compiler: amxxpc.exe in the folder.
    std::string compiler() const;
    // The record file: compile.dat in the folder.
    std::string recordFile() const;
    // The folder the compiler writes plugins to, without a closing delimiter.
    std::string compiledFolder() const;
    // The plugin compiled from the plugin file name: its ".amxx" name in the compiled folder.
    std::string compiledPlugin(std::string_view pluginFileName) const;
    // The copy of the source that is compiled: the plugin file name in the folder.
    std::string sourceCopy(std::string_view pluginFileName) const;

    bool operator==(const ProgramFolder&) const = default;

private:
    std::string path_;
};

}  // namespace brassmill
