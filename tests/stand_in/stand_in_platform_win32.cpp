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
    // In its short form where the ANSI code page cannot spell the long one, as a narrow program
    // is handed its paths, so that the folder beside it can be opened.
    wchar_t wide[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, wide, MAX_PATH);
    wchar_t shortForm[MAX_PATH + 1] = {};
    const DWORD shortLength = GetShortPathNameW(wide, shortForm, MAX_PATH);
    const wchar_t* chosen = shortLength > 0 && shortLength <= MAX_PATH ? shortForm : wide;
    char path[4 * MAX_PATH + 1] = {};
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, chosen, -1, path, sizeof path, nullptr, nullptr);
    if (bytes <= 1 || length == 0) {
        char narrow[MAX_PATH + 1] = {};
        const DWORD narrowLength = GetModuleFileNameA(nullptr, narrow, MAX_PATH);
        return std::string(narrow, narrowLength);
    }
    return std::string(path, static_cast<std::size_t>(bytes - 1));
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
