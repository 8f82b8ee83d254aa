#include <cstdio>
#include <cstdlib>
#include <string>

#include "compile/platform/windows_api_win32.h"
#include "tests/stand_in/stand_in_platform.h"

namespace brassmill {

const char kCompilerDelimiter = '\\';

std::string missingLibraryLine() {
    // Beside the program itself, found as the system's loader finds a library: by the
    // program's own (wide) path, whatever the ANSI code page can spell of it.
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    const DWORD attributes = GetFileAttributesW((folder + L"amxxpc32.dll").c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return {};
    }
    return "compiler failed to instantiate: amxxpc32.dll: The specified module could not be "
           "found.";
}

std::string ownProgramPath() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
}

bool folderExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void crash() {
    TerminateProcess(GetCurrentProcess(), 0xC0000005);  // as an access violation ends it
    std::abort();                                       // not reached
}

}  // namespace brassmill
