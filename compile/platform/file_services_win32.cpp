#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "compile/platform/file_services.h"
#include "compile/platform/unique_handle_win32.h"
#include "compile/platform/wide_text_win32.h"

namespace brassmill {
namespace {

// Every file this layer opens lets others read, write and rename it meanwhile, as the
// compiler or an editor may hold it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::optional<std::wstring> widePath(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    return widen(path);
}

std::optional<DWORD> attributesOf(const std::string& path) {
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

bool isFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opens a file or folder only to look at what it is; nothing is read.
UniqueHandle openForInformation(const std::wstring& path) {
    return UniqueHandle(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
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

std::uint64_t joined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::wstring folderOf(const std::wstring& fullPath) {
    const auto delimiter = fullPath.find_last_of(L"\\/");
    return delimiter == std::wstring::npos ? std::wstring(L".\\")
                                           : fullPath.substr(0, delimiter + 1);
}

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool isDiskFull(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// A temporary file is only taken for left behind once it is this old, so one that another
// process has just made and is about to fill is safe.
constexpr std::uint64_t kStaleAfter100ns = 10ull * 10'000'000ull;

// Every writer holds its temporary file open without sharing it for deletion until it is moved
// over the target, so one that can be deleted was left by a process that was killed.
void removeStaleTemporaryFiles(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    // The pattern also matches short (8.3) names: only the long name's check counts.
    const UniqueFindHandle search(FindFirstFileW((folder + L".brassmill-*.tmp").c_str(), &entry));
    if (!search) {
        return;
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t nowTime = joined(now.dwHighDateTime, now.dwLowDateTime);
    do {
        const std::uint64_t made =
            joined(entry.ftCreationTime.dwHighDateTime, entry.ftCreationTime.dwLowDateTime);
        if (!isFolder(entry.dwFileAttributes) && isTemporaryFileName(narrow(entry.cFileName)) &&
            nowTime > made + kStaleAfter100ns) {
            DeleteFileW((folder + entry.cFileName).c_str());
        }
    } while (FindNextFileW(search.get(), &entry));
}

// A temporary file beside the target that is moved over it, or deleted if it never is.
class ReplacementFile {
public:
    // The system's error code is left for the caller when no file could be made.
    explicit ReplacementFile(const std::wstring& target) {
        const std::wstring folder = folderOf(target);
        removeStaleTemporaryFiles(folder);
        // Names differ by process, time and a counter, so a clash is rare and only costs a retry.
        static std::atomic<std::uint64_t> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            LARGE_INTEGER now{};
            QueryPerformanceCounter(&now);
            const std::uint64_t unique = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                                         static_cast<std::uint64_t>(now.QuadPart) ^
                                         (++counter * 0x9E3779B97F4A7C15ull);
            std::wstring candidate = folder + *widen(temporaryFileName(unique));
            file_.reset(CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file_) {
                path_ = std::move(candidate);
                return;
            }
            if (GetLastError() != ERROR_FILE_EXISTS) {
                return;
            }
        }
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() {
        if (!path_.empty()) {
            const DWORD error = GetLastError();  // kept for the caller's message
            file_.reset();
            DeleteFileW(path_.c_str());
            SetLastError(error);
        }
    }

    bool opened() const { return !path_.empty(); }
    HANDLE handle() const { return file_.get(); }
    const std::wstring& path() const { return path_; }

    // Closes (after flushing to disk when asked) and moves over the target; false, with the
    // system's error code set, on failure.
    bool commitTo(const std::wstring& target, Durability durability) {
        return (durability == Durability::Cached || FlushFileBuffers(file_.get())) &&
               file_.close() && moveTo(target);
    }
    // Lets go of the file, so that another call can fill it by its name.
    bool close() { return file_.close(); }
    bool moveTo(const std::wstring& target) {
        if (!MoveFileExW(path_.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return false;
        }
        path_.clear();
        return true;
    }

private:
    std::wstring path_;
    UniqueHandle file_;
};

// The file a symbolic link ends at, as the system resolves it; the path itself when it is no
// link or its target cannot be opened.
std::wstring linkTarget(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    const UniqueHandle file = openForInformation(path);
    if (!file) {
        return path;
    }
    std::wstring target(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file.get(), target.data(), static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return path;
        }
        if (length < target.size()) {
            target.resize(length);
            return target;
        }
        target.resize(length);
    }
}

// Rewrites an existing file through its own handle: for a file in a folder where no other file
// can be made. Not atomic, so used only where nothing else can work.
std::optional<FileWriteFailure> rewriteInPlace(const std::wstring& path,
                                               const FileContentSource& content,
                                               Durability durability) {
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return FileWriteFailure{false, systemErrorText(GetLastError())};
    }
    const auto write = [&file](std::string_view piece) { return writeAll(file.get(), piece); };
    if (!content(write) || !SetEndOfFile(file.get()) ||
        (durability == Durability::OnDisk && !FlushFileBuffers(file.get()))) {
        return FileWriteFailure{true, systemErrorText(GetLastError())};
    }
    return std::nullopt;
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

bool folderExists(const std::string& path) {
    const auto attributes = attributesOf(path);
    return attributes && isFolder(*attributes);
}

bool createFolder(const std::string& path) {
    const auto wide = widePath(path);
    return wide && CreateDirectoryW(wide->c_str(), nullptr) != FALSE;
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

bool sameFile(const std::string& first, const std::string& second) {
    const auto a = identityOf(first);
    const auto b = identityOf(second);
    return a && b && a->dwVolumeSerialNumber == b->dwVolumeSerialNumber &&
           a->nFileIndexHigh == b->nFileIndexHigh && a->nFileIndexLow == b->nFileIndexLow;
}

std::optional<FileCopyFailure> copyFileReplacing(const std::string& from, const std::string& to) {
    const auto failed = [](bool reading, DWORD error) {
        return FileCopyFailure{reading, systemErrorText(error)};
    };
    const auto wideFrom = widePath(from);
    const auto wideTo = widePath(absolutePath(to));
    if (!wideFrom || !wideTo) {
        return failed(!wideFrom, ERROR_INVALID_NAME);
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open, so it is refused.
    const UniqueHandle source(CreateFileW(wideFrom->c_str(), GENERIC_READ, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source) {
        return failed(true, GetLastError());
    }
    if (GetFileType(source.get()) != FILE_TYPE_DISK) {
        return failed(true, ERROR_INVALID_FUNCTION);
    }
    FILETIME lastWrite{};
    if (!GetFileTime(source.get(), nullptr, nullptr, &lastWrite)) {
        return failed(true, GetLastError());
    }
    // Copied by hand rather than by CopyFileW, so that a failure tells which side it was on; to
    // a file beside the target and moved over it, so the target stays whole if the copy stops.
    const std::wstring target = linkTarget(*wideTo);
    ReplacementFile replacement(target);
    if (!replacement.opened()) {
        return failed(false, GetLastError());
    }
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source.get(), buffer, sizeof buffer, &got, nullptr)) {
            return failed(true, GetLastError());
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(replacement.handle(), {buffer, got})) {
            return failed(false, GetLastError());
        }
    }
    // The copy keeps the source's last-write time, as a file copy does. No flush to disk: the
    // copy is made anew from the user's own file at every compile.
    if (!SetFileTime(replacement.handle(), nullptr, nullptr, &lastWrite) || !replacement.close() ||
        !replacement.moveTo(target)) {
        return failed(false, GetLastError());
    }
    return std::nullopt;
}

std::optional<FileWriteFailure> replaceFileWhole(const std::string& path,
                                                 const FileContentSource& content,
                                                 Durability durability) {
    const auto wideFull = widePath(absolutePath(path));
    if (!wideFull) {
        return FileWriteFailure{false, systemErrorText(ERROR_INVALID_NAME)};
    }
    const std::wstring target = linkTarget(*wideFull);
    // What creating the file over these would report: a folder, or a file made read-only.
    const DWORD existing = GetFileAttributesW(target.c_str());
    const bool exists = existing != INVALID_FILE_ATTRIBUTES;
    if (exists && (isFolder(existing) || (existing & FILE_ATTRIBUTE_READONLY) != 0)) {
        return FileWriteFailure{false, systemErrorText(ERROR_ACCESS_DENIED)};
    }
    ReplacementFile replacement(target);
    if (!replacement.opened()) {
        const DWORD error = GetLastError();
        if (exists && error == ERROR_ACCESS_DENIED) {
            return rewriteInPlace(target, content, durability);
        }
        return FileWriteFailure{false, systemErrorText(error)};
    }
    if (!content([&replacement](std::string_view piece) {
            return writeAll(replacement.handle(), piece);
        })) {
        return FileWriteFailure{true, systemErrorText(GetLastError())};
    }
    // A replaced file keeps its attributes (hidden, say), as one written in place would.
    if (exists) {
        SetFileAttributesW(replacement.path().c_str(), existing);
    }
    if (!replacement.commitTo(target, durability)) {
        const DWORD error = GetLastError();
        return FileWriteFailure{isDiskFull(error), systemErrorText(error)};
    }
    return std::nullopt;
}

FileContent readWholeFile(const std::string& path) {
    FileContent content;
    const auto wide = widePath(path);
    if (!wide) {
        content.status = FileContent::Status::Failed;
        content.reason = systemErrorText(ERROR_INVALID_NAME);
        return content;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open, so it is refused.
    const UniqueHandle file(CreateFileW(wide->c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            content.status = FileContent::Status::Failed;
            content.reason = systemErrorText(error);
        }
        return content;
    }
    content.status = FileContent::Status::Failed;
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        content.reason = systemErrorText(ERROR_INVALID_FUNCTION);
        return content;
    }
    // One allocation for a file as large as it is now (it may still grow while it is read).
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        content.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            content.reason = systemErrorText(GetLastError());
            content.bytes.clear();
            return content;
        }
        if (got == 0) {
            content.status = FileContent::Status::Read;
            return content;
        }
        content.bytes.append(buffer, got);
    }
}

struct FileLock::Handle {
    UniqueHandle file;
    bool stopped = false;
};

FileLock::FileLock(const std::string& path, const LockWaiting& waiting)
    : handle_(std::make_unique<Handle>()) {
    const auto wideFull = widePath(absolutePath(path));
    if (!wideFull) {
        return;
    }
    // Beside the file a link leads to: program folders that share a record file through links
    // must take one lock.
    const std::wstring lockPath = linkTarget(*wideFull) + L".lock";
    handle_->file.reset(CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle_->file) {
        handle_->file.reset(CreateFileW(lockPath.c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (!handle_->file) {
        return;
    }
    const HANDLE file = handle_->file.get();
    if (!waiting.stopRequested && !waiting.waitingLong) {
        // Nothing to look out for: without LOCKFILE_FAIL_IMMEDIATELY the call returns once the
        // lock is ours.
        OVERLAPPED start{};
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &start)) {
            handle_->file.reset();
        }
        return;
    }
    const LockWaitEnd end = waitForLock(
        [file] {
            OVERLAPPED start{};
            if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &start)) {
                return LockAttempt::Taken;
            }
            return GetLastError() == ERROR_LOCK_VIOLATION ? LockAttempt::Busy : LockAttempt::Failed;
        },
        waiting);
    if (end != LockWaitEnd::Taken) {
        handle_->file.reset();
        handle_->stopped = end == LockWaitEnd::Stopped;
    }
}

FileLock::~FileLock() {
    if (handle_->file) {
        OVERLAPPED start{};
        UnlockFileEx(handle_->file.get(), 0, 1, 0, &start);
    }
}

bool FileLock::held() const {
    return static_cast<bool>(handle_->file);
}

bool FileLock::stopped() const {
    return handle_->stopped;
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
