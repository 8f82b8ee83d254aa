#include "compile/platform/system_services.h"

#include <string>

#include "compile/platform/wide_text_win32.h"

namespace brassmill {

const char kPathDelimiter = '\\';

std::string programFolderOfExecutable() {
    // The module's path may be longer than MAX_PATH; a full buffer means it was cut.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return ".\\";
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto delimiter = path.find_last_of(L"\\/");
    if (delimiter == std::wstring::npos) {
        return ".\\";
    }
    return narrow(std::wstring_view(path).substr(0, delimiter + 1));
}

std::string ownPathOfStartedProgram(const std::string& fullPath) {
    return fullPath;  // GetModuleFileName gives the path it was started by
}

std::uint32_t tickCount() {
    return GetTickCount();
}

}  // namespace brassmill
