#pragma once

// What the stand-in compiler does differently on each platform, as the real compiler does.
#include <string>

namespace brassmill {

// Empty when the compiler's library is where the real compiler loads it from (POSIX:
// "amxxpc32.so" in the current directory or in a folder of LD_LIBRARY_PATH; Windows:
// "amxxpc32.dll" beside the program); else the one line the real compiler prints then.
std::string missingLibraryLine();

// The real compiler's path delimiter here: '/' on POSIX, '\\' on Windows.
extern const char kCompilerDelimiter;

// The path of the program's own file as the real compiler finds it, to look for its default
// include folder beside it: on Linux /proc/self/exe (every link followed), on Windows the module's
// path in the ANSI code page.
std::string ownProgramPath();

// True when a folder stands at the path (in the ANSI code page on Windows).
bool folderExists(const std::string& path);

// Ends the program at once as a crash does: killed by a signal, or an access violation status.
[[noreturn]] void crash();

}  // namespace brassmill
