#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The file system as the compile commands need it. Paths are UTF-8.
namespace brassmill {

// True when a file (not a folder) stands at the path.
bool fileExists(const std::string& path);

// True when a folder stands at the path.
bool folderExists(const std::string& path);

// Creates one folder; false when it could not be made (the caller decides whether that matters).
bool createFolder(const std::string& path);

// The file-modification stamp of the file at the path (MS-DOS date and time of its last write,
// local time); -1 for no file, a folder, or a time outside 1980..2107.
std::int32_t fileModificationStamp(const std::string& path);

// A value that changes whenever the file at the path is written; nothing when no file is there.
// Finer than the stamp, so "was it written during this run" can be told apart.
std::optional<std::string> fileVersion(const std::string& path);

// True when both paths name one and the same existing file.
bool sameFile(const std::string& first, const std::string& second);

// Replaces the file at `to` with a copy of the file at `from`, keeping its last-write time.
// The target is replaced whole or not at all. False when the copy could not be made.
bool copyFileReplacing(const std::string& from, const std::string& to);

// Replaces the file at the path whole with the bytes (a temporary file beside it, renamed over).
// Throws UserError "Cannot create file \"<full path>\". <reason>" when the file cannot be
// created, "Stream write error" when writing stops short.
void writeFileWhole(const std::string& path, std::string_view bytes);

// The whole content of a file; nothing when it cannot be read.
std::optional<std::string> readFileWhole(const std::string& path);

// The full path of a name relative to the current directory (a full path stays as it is).
std::string absolutePath(const std::string& path);

// The path as a program that takes its command line in the ANSI code page can open it: on
// Windows a path that code page cannot spell is given in its short (8.3) form, where the volume
// has one; any other path, and every path on POSIX, comes back as it is.
std::string pathForNarrowProgram(const std::string& path);

}  // namespace brassmill
