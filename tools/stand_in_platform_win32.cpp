#include <cstdio>
#include <cstdlib>
#include <string>

#include "compile/windows_api_win32.h"
#include "tools/stand_in_platform.h"

namespace brassmill {

std::string missingLibraryLine() {
    // Beside the program itself, in the ANSI code page, as a narrow-character program sees it.
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    if (std::FILE* library = std::fopen((folder + "amxxpc32.dll").c_str(), "rb")) {
        std::fclose(library);
        return {};
    }
    return "compiler failed to instantiate: amxxpc32.dll: The specified module could not be "
           "found.";
}

void crash() {
    TerminateProcess(GetCurrentProcess(), 0xC0000005);  // as an access violation ends it
    std::abort();                                       // not reached
}

}  // namespace brassmill
