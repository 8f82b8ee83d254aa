#pragma once

// How the Windows file services name, open and look at paths; only their files include this.
#include <cstdint>
#include <optional>
#include <string>

#include "compile/platform/wide_text_win32.h"
#include "compile/platform/windows_api_win32.h"

namespace brassmill::file_access {

// Every file this layer opens lets others read, write and rename it meanwhile, as the
// compiler or an editor may hold it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path as the system's wide calls take it; nothing for an empty path or one that is no text.
inline std::optional<std::wstring> widePath(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    return widen(path);
}

// The file attributes of what stands at the path; nothing when nothing can be looked at there.
inline std::optional<DWORD> attributesOf(const std::string& path) {
    const auto wide = widePath(path);
    if (!wide) {
        return std::nullopt;
    }
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return attributes;
}

inline bool isFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The 64-bit number the system hands over in two halves (a size, a file time, a file index).
inline std::uint64_t joined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace brassmill::file_access
