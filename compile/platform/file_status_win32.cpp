// What stands at a path and when it was written, as the file services tell it on Windows.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compile/platform/file_access_win32.h"
#include "compile/platform/file_services.h"
#include "compile/platform/unique_handle_win32.h"
#include "compile/platform/wide_text_win32.h"

namespace brassmill {
namespace {

using file_access::attributesOf;
using file_access::isFolder;
using file_access::joined;
using file_access::widePath;

// Opens a file or folder only to look at what it is; nothing is read.
UniqueHandle openForInformation(const std::wstring& path) {
    return UniqueHandle(CreateFileW(path.c_str(), 0, file_access::kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<BY_HANDLE_FILE_INFORMATION> identityOf(const std::string& path) {
    const auto wide = widePath(path);
    if (!wide) {
        return std::nullopt;
    }
    const UniqueHandle file = openForInformation(*wide);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || !GetFileInformationByHandle(file.get(), &information)) {
        return std::nullopt;
    }
    return information;
}

}  // namespace

FileKind fileKind(const std::string& path) {
    const auto attributes = attributesOf(path);
    if (!attributes) {
        return FileKind::Missing;
    }
    if (isFolder(*attributes)) {
        return FileKind::Folder;
    }
    // A device name ("con", "nul") stands everywhere without being a file on a disk.
    const UniqueHandle file = openForInformation(*widePath(path));
    if (file && GetFileType(file.get()) != FILE_TYPE_DISK) {
        return FileKind::Other;
    }
    return FileKind::Regular;
}

bool fileExists(const std::string& path) {
    const auto attributes = attributesOf(path);
    return attributes && !isFolder(*attributes);
}

std::optional<std::string> pathTooLongReason(const std::string& path) {
    const auto wide = widePath(path);
    if (wide && GetFileAttributesW(wide->c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetLastError() == ERROR_FILENAME_EXCED_RANGE) {
        return systemErrorText(ERROR_FILENAME_EXCED_RANGE);
    }
    return std::nullopt;
}

bool folderExists(const std::string& path) {
    const auto attributes = attributesOf(path);
    return attributes && isFolder(*attributes);
}

std::optional<std::vector<std::string>> regularFilesIn(const std::string& folder) {
    const auto wide = widePath(folder);
    if (!wide) {
        return std::nullopt;
    }
    const std::wstring prefix =
        wide->find_last_of(L"\\/") == wide->size() - 1 ? *wide : *wide + L'\\';
    WIN32_FIND_DATAW entry{};
    const UniqueFindHandle search(FindFirstFileW((prefix + L'*').c_str(), &entry));
    std::vector<std::string> names;
    if (!search) {
        // A folder without even "." and "..": a drive's empty root.
        if (GetLastError() == ERROR_FILE_NOT_FOUND && folderExists(folder)) {
            return names;
        }
        return std::nullopt;
    }
    do {
        if (isFolder(entry.dwFileAttributes)) {
            continue;
        }
        // A link is what it leads to.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            const auto target = identityOf(narrow(prefix + entry.cFileName));
            if (!target || isFolder(target->dwFileAttributes)) {
                continue;
            }
        }
        names.push_back(narrow(entry.cFileName));
    } while (FindNextFileW(search.get(), &entry));
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        return std::nullopt;
    }
    return names;
}

std::int32_t fileModificationStamp(const std::string& path) {
    const auto wide = widePath(path);
    // The search takes wildcards, which no file name holds: such a path names no one file.
    if (!wide || wide->find_first_of(L"*?") != std::wstring::npos) {
        return -1;
    }
    WIN32_FIND_DATAW entry{};
    const UniqueFindHandle search(FindFirstFileW(wide->c_str(), &entry));
    if (!search || isFolder(entry.dwFileAttributes)) {
        return -1;
    }
    FILETIME local{};
    SYSTEMTIME calendar{};
    WORD date = 0;
    WORD time = 0;
    // Times outside 1980..2107 have no stamp. The packing is to refuse them, but Wine's wraps a
    // later year around, so the year is looked at first.
    if (!FileTimeToLocalFileTime(&entry.ftLastWriteTime, &local) ||
        !FileTimeToSystemTime(&local, &calendar) || calendar.wYear < 1980 ||
        calendar.wYear > 2107 || !FileTimeToDosDateTime(&local, &date, &time)) {
        return -1;
    }
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(date) << 16) | time);
}

std::optional<std::string> fileVersion(const std::string& path) {
    const auto wide = widePath(path);
    if (!wide) {
        return std::nullopt;
    }
    const UniqueHandle file = openForInformation(*wide);
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO times{};
    if (!file || !GetFileInformationByHandle(file.get(), &information) ||
        isFolder(information.dwFileAttributes) ||
        !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &times, sizeof times)) {
        return std::nullopt;
    }
    // The change time moves on every write, even one that sets the last-write time back.
    return std::to_string(information.dwVolumeSerialNumber) + ':' +
           std::to_string(joined(information.nFileIndexHigh, information.nFileIndexLow)) + ':' +
           std::to_string(joined(information.nFileSizeHigh, information.nFileSizeLow)) + ':' +
           std::to_string(times.LastWriteTime.QuadPart) + ':' +
           std::to_string(times.ChangeTime.QuadPart);
}

std::optional<std::filesystem::file_time_type> folderWriteTime(const std::string& folder) {
    const auto wide = widePath(folder);
    if (!wide) {
        return std::nullopt;
    }
    // Through a handle: the C library's look at a folder fails on a path with a closing delimiter
    // and tells whole seconds only.
    const UniqueHandle handle = openForInformation(*wide);
    FILE_BASIC_INFO times{};
    if (!handle ||
        !GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &times, sizeof times) ||
        !isFolder(times.FileAttributes)) {
        return std::nullopt;
    }
    // File times count 100 ns from 1601; the clock's own range is kept to, about 1900 to 2200.
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000;
    constexpr std::int64_t kTicksPerYear = 315'576'000'000'000;
    const std::int64_t since1970 = times.LastWriteTime.QuadPart - kTicksTo1970;
    if (since1970 < -70 * kTicksPerYear || since1970 > 230 * kTicksPerYear) {
        return std::nullopt;
    }
    const std::chrono::sys_time<std::chrono::nanoseconds> written{Ticks(since1970)};
    return std::chrono::file_clock::from_sys(written);
}

bool sameFile(const std::string& first, const std::string& second) {
    const auto a = identityOf(first);
    const auto b = identityOf(second);
    return a && b && a->dwVolumeSerialNumber == b->dwVolumeSerialNumber &&
           a->nFileIndexHigh == b->nFileIndexHigh && a->nFileIndexLow == b->nFileIndexLow;
}

}  // namespace brassmill
