#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "compile/platform/file_access_win32.h"
#include "compile/platform/file_services.h"
#include "compile/platform/file_services_platform.h"
#include "compile/platform/unique_handle_win32.h"
#include "compile/platform/wide_text_win32.h"

namespace brassmill {
namespace {

using file_access::attributesOf;
using file_access::isFolder;
using file_access::joined;
using file_access::kShareAll;
using file_access::widePath;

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

// Moves the file over the target. A program that holds the target open without sharing its
// deletion (the compiler of another compile of the same name reading its source, a virus scanner,
// the search indexer) makes the move fail for a moment, so it is tried again for about a second
// before the failure counts.
bool moveOver(const std::wstring& from, const std::wstring& to) {
    constexpr int kTries = 20;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            attempt == kTries) {
            SetLastError(error);
            return false;
        }
        Sleep(50);
    }
}

}  // namespace

namespace file_platform {

ErrorCode lastError() {
    return GetLastError();
}

std::string errorText(ErrorCode error) {
    return systemErrorText(error);
}

bool isMissing(ErrorCode error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool forbidsNewFiles(ErrorCode error) {
    return error == ERROR_ACCESS_DENIED;
}

bool isOutOfSpace(ErrorCode error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

ExistingFile existingFile(const std::string& path) {
    ExistingFile existing;
    const auto attributes = attributesOf(path);
    if (!attributes) {
        return existing;
    }
    existing.exists = true;
    existing.regular = !isFolder(*attributes);
    existing.attributes = *attributes;
    // What creating the file over these would report: a folder, or a file made read-only.
    if (isFolder(*attributes) || (*attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        existing.refusal = ERROR_ACCESS_DENIED;
    }
    return existing;
}

std::optional<FileWriteFailure> rewriteInPlace(const std::string& path,
                                               const FileContentSource& content,
                                               Durability durability) {
    const auto wide = widePath(path);
    const UniqueHandle file(wide ? CreateFileW(wide->c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                 : INVALID_HANDLE_VALUE);
    if (!file) {
        return FileWriteFailure{false, systemErrorText(wide ? GetLastError() : ERROR_INVALID_NAME)};
    }
    const auto write = [&file](std::string_view piece) { return writeAll(file.get(), piece); };
    if (!content(write) || !SetEndOfFile(file.get()) ||
        (durability == Durability::OnDisk && !FlushFileBuffers(file.get()))) {
        return FileWriteFailure{true, systemErrorText(GetLastError())};
    }
    return std::nullopt;
}

struct SourceFile::State {
    UniqueHandle file;
    DWORD error = ERROR_SUCCESS;
    FILETIME lastWrite{};
};

SourceFile::SourceFile(const std::string& path) : state_(std::make_unique<State>()) {
    const auto wide = widePath(path);
    if (!wide) {
        state_->error = ERROR_INVALID_NAME;
        return;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open, so it is refused.
    state_->file.reset(CreateFileW(wide->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!state_->file) {
        state_->error = GetLastError();
    } else if (GetFileType(state_->file.get()) != FILE_TYPE_DISK) {
        state_->error = ERROR_INVALID_FUNCTION;
    }
}

SourceFile::~SourceFile() = default;

ErrorCode SourceFile::error() const {
    return state_->error;
}

std::uint64_t SourceFile::size() const {
    LARGE_INTEGER size{};
    return GetFileSizeEx(state_->file.get(), &size) && size.QuadPart > 0
               ? static_cast<std::uint64_t>(size.QuadPart)
               : 0;
}

std::optional<std::size_t> SourceFile::read(char* buffer, std::size_t capacity) {
    DWORD got = 0;
    const DWORD chunk = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
    if (!ReadFile(state_->file.get(), buffer, chunk, &got, nullptr)) {
        return std::nullopt;
    }
    return got;
}

bool SourceFile::takeStamp() {
    return GetFileTime(state_->file.get(), nullptr, nullptr, &state_->lastWrite) != FALSE;
}

bool SourceFile::sameStampAs(const SourceFile& other) const {
    return CompareFileTime(&state_->lastWrite, &other.state_->lastWrite) == 0;
}

bool isAlreadyThere(ErrorCode error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

std::uint64_t processId() {
    return GetCurrentProcessId();
}

struct TemporaryFile::State {
    std::wstring path;  // while the file is ours to delete
    UniqueHandle file;
};

TemporaryFile::TemporaryFile() : state_(std::make_unique<State>()) {}

TemporaryFile::~TemporaryFile() {
    if (!state_->path.empty()) {
        const DWORD error = GetLastError();  // kept for the caller's message
        state_->file.reset();
        DeleteFileW(state_->path.c_str());
        SetLastError(error);
    }
}

// Every file here has a name from the start.
bool TemporaryFile::createUnnamed(const std::string&) {
    return false;
}

// Not shared for deletion, so no other process's cleanup can remove it while it is written.
ErrorCode TemporaryFile::createNew(const std::string& path) {
    const auto wide = widePath(path);
    if (!wide) {
        return ERROR_INVALID_NAME;
    }
    state_->file.reset(CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!state_->file) {
        return GetLastError();
    }
    state_->path = *wide;
    return ERROR_SUCCESS;
}

bool TemporaryFile::named() const {
    return true;
}

ErrorCode TemporaryFile::nameAs(const std::string&) {
    return ERROR_NOT_SUPPORTED;
}

bool TemporaryFile::write(std::string_view piece) {
    return writeAll(state_->file.get(), piece);
}

void TemporaryFile::keepAttributes(std::optional<std::uint32_t> kept) {
    if (kept) {
        SetFileAttributesW(state_->path.c_str(), *kept);
    }
}

bool TemporaryFile::stampLike(const SourceFile& source) {
    return SetFileTime(state_->file.get(), nullptr, nullptr, &source.state_->lastWrite) != FALSE;
}

bool TemporaryFile::flush() {
    return FlushFileBuffers(state_->file.get()) != FALSE;
}

// Closed before the move, which an open file would refuse.
bool TemporaryFile::moveOver(const std::string& target) {
    const auto wideTarget = widePath(target);
    if (!wideTarget) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (!state_->file.close() || !brassmill::moveOver(state_->path, *wideTarget)) {
        return false;
    }
    state_->path.clear();
    return true;
}

std::vector<FoundFile> filesNamedLike(const std::string& folder, std::string_view prefix,
                                      std::string_view suffix) {
    std::vector<FoundFile> found;
    const auto pattern = widePath(folder + std::string(prefix) + '*' + std::string(suffix));
    WIN32_FIND_DATAW entry{};
    const UniqueFindHandle search(pattern ? FindFirstFileW(pattern->c_str(), &entry)
                                          : INVALID_HANDLE_VALUE);
    if (!search) {
        return found;
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t nowTime = joined(now.dwHighDateTime, now.dwLowDateTime);
    do {
        const std::uint64_t written =
            joined(entry.ftLastWriteTime.dwHighDateTime, entry.ftLastWriteTime.dwLowDateTime);
        // The pattern also matches short (8.3) names, and a name that only differs in case.
        const std::string name = narrow(entry.cFileName);
        if (!isFolder(entry.dwFileAttributes) &&
            (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
            name.starts_with(prefix) && name.ends_with(suffix)) {
            // File times count in 100 ns; one written "later" than now is not old.
            const auto age = nowTime > written ? (nowTime - written) / 10'000'000ull : 0;
            found.push_back({name, std::chrono::seconds(static_cast<std::int64_t>(age))});
        }
    } while (FindNextFileW(search.get(), &entry));
    return found;
}

// A writer holds its temporary file open without sharing its deletion, so one that can be
// deleted is held by nobody.
bool removeUnlessHeld(const std::string& path) {
    const auto wide = widePath(path);
    return wide && DeleteFileW(wide->c_str()) != FALSE;
}

struct LockFile::State {
    UniqueHandle file;
};

LockFile::LockFile() : state_(std::make_unique<State>()) {}

LockFile::~LockFile() {
    close();
}

bool LockFile::openOrMake(const std::string& path) {
    const auto wide = widePath(path);
    state_->file.reset(wide ? CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                            : INVALID_HANDLE_VALUE);
    return static_cast<bool>(state_->file);
}

bool LockFile::openToRead(const std::string& path) {
    const auto wide = widePath(path);
    state_->file.reset(wide ? CreateFileW(wide->c_str(), GENERIC_READ, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                            : INVALID_HANDLE_VALUE);
    return static_cast<bool>(state_->file);
}

// Without LOCKFILE_FAIL_IMMEDIATELY the call returns once the lock is ours.
bool LockFile::lock() {
    OVERLAPPED start{};
    return LockFileEx(state_->file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &start) != FALSE;
}

LockAttempt LockFile::tryLock() {
    OVERLAPPED start{};
    if (LockFileEx(state_->file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &start)) {
        return LockAttempt::Taken;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? LockAttempt::Busy : LockAttempt::Failed;
}

// Unlocking a file that holds no lock of ours fails harmlessly.
void LockFile::close() {
    if (state_->file) {
        OVERLAPPED start{};
        UnlockFileEx(state_->file.get(), 0, 1, 0, &start);
        state_->file.reset();
    }
}

}  // namespace file_platform

bool createFolder(const std::string& path) {
    const auto wide = widePath(path);
    return wide && CreateDirectoryW(wide->c_str(), nullptr) != FALSE;
}

}  // namespace brassmill
