#pragma once

#include <string>
#include <vector>

#include "compile/files/include_scan.h"
#include "compile/files/program_folder.h"

namespace brassmill {

// The compiler's default include folder, ending with the delimiter: "include" beside the
// compiler's own file (which on POSIX is where its links lead) when that folder exists, else
// "include" in the parent of the compiler's folder (the folder itself at the root).
std::string defaultIncludeFolder(const ProgramFolder& programFolder);

// The folders the compiler searches for include files after its current directory and the
// including file's own folder, in its order: the picked source's folder (given to it with -i;
// none when empty), then the default include folder. Each ends with the delimiter.
std::vector<std::string> compilerIncludeFolders(const ProgramFolder& programFolder,
                                                const std::string& pickedSourceFolder);

// The whole include search of a compile: the compiler runs in the program folder, with the
// folders above.
IncludeSearch compilerIncludeSearch(const ProgramFolder& programFolder,
                                    const std::string& pickedSourceFolder);

}  // namespace brassmill
