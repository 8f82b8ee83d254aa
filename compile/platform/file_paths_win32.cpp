/*
 * Resolves links, makes paths absolute and finds spellings that a program taking its arguments in
 * the ANSI code page can receive. Paths come in as UTF-8, are widened for the system calls and
 * narrowed again on return. Where a conversion or a system call fails, the caller gets its own
 * path back, so no function here reports an error.
 */
#include <optional>
#include <string>

#include "compile/platform/file_services.h"
#include "compile/platform/file_services_platform.h"
#include "compile/platform/unique_handle_win32.h"
#include "compile/platform/wide_text_win32.h"

namespace brassmill {

// As the system resolves it: the target's final path, read from a handle opened through the link.
std::string file_platform::linkTarget(const std::string& fullPath) {
    const auto wide = fullPath.empty() ? std::nullopt : widen(fullPath);
    if (!wide) {
        return fullPath;
    }
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    // Only a reparse point can lead elsewhere, so any other path comes back as it was spelled,
    // without being opened.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return fullPath;
    }
    // Opened only to be asked its path; folders open too.
    const UniqueHandle file(
        CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) {
        return fullPath;
    }
    std::wstring target(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file.get(), target.data(), static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return fullPath;
        }
        // On success the length leaves out the terminating null and so is below the buffer's size;
        // when the buffer is too small, it is the size needed, null included, and the next round
        // uses that.
        if (length < target.size()) {
            target.resize(length);
            return narrow(target);
        }
        target.resize(length);
    }
}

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
    // Converts nothing, only asks whether a character would be lost. Without WC_NO_BEST_FIT_CHARS
    // a similar letter could stand in unnoticed, and the path would name another file.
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
        // Shortens the folder alone and puts the name back with its delimiter: for
        // "C:\dir\out.bin", "C:\dir" is shortened and "\out.bin" appended.
        shortened = shortPath(wide->substr(0, delimiter));
        if (shortened) {
            *shortened += wide->substr(delimiter);
        }
    }
    // Checked again, as a volume without short names gives back the long one, and a file name put
    // back above may itself not fit the code page.
    return shortened && ansiCodePageSpells(*shortened) ? narrow(*shortened) : path;
}

}  // namespace brassmill
