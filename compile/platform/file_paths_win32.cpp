#include <optional>
#include <string>

#include "compile/platform/file_services.h"
#include "compile/platform/wide_text_win32.h"

namespace brassmill {

std::string absolutePath(const std::string& path) {
    const auto wide = widen(path);
    if (!wide) {
        return path;
    }
    // The empty name is the current directory itself, as on POSIX.
    const std::wstring name = wide->empty() ? std::wstring(L".\\") : *wide;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return path;
        }
        if (length < full.size()) {
            full.resize(length);
            return narrow(full);
        }
        full.resize(length);
    }
}

namespace {

bool ansiCodePageSpells(const std::wstring& text) {
    BOOL usedDefault = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                        nullptr, 0, nullptr, &usedDefault);
    return usedDefault == FALSE;
}

std::optional<std::wstring> shortPath(const std::wstring& path) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::nullopt;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
}

}  // namespace

std::string pathForNarrowProgram(const std::string& path) {
    const auto wide = widen(path);
    if (!wide || ansiCodePageSpells(*wide)) {
        return path;
    }
    // A file still to be written (the compiled plugin) has no short name yet: its folder has.
    auto shortened = shortPath(*wide);
    if (!shortened) {
        const auto delimiter = wide->find_last_of(L"\\/");
        if (delimiter == std::wstring::npos) {
            return path;
        }
        shortened = shortPath(wide->substr(0, delimiter));
        if (shortened) {
            *shortened += wide->substr(delimiter);
        }
    }
    return shortened && ansiCodePageSpells(*shortened) ? narrow(*shortened) : path;
}

}  // namespace brassmill
