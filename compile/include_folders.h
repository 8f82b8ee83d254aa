#pragma once

#include <string>
#include <vector>

#include "compile/program_folder.h"

namespace brassmill {

// The folders the compiler searches for include files after the including file's own folder, in
// its order: the picked source's folder (given to it with -i; none when empty), then "include"
// in the program folder, then "include" in the program folder's parent (the folder itself at the
// root). Each ends with the delimiter.
std::vector<std::string> compilerIncludeFolders(const ProgramFolder& programFolder,
                                                const std::string& pickedSourceFolder);

}  // namespace brassmill
