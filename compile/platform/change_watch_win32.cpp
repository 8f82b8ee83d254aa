#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "compile/platform/change_watch.h"
#include "compile/platform/unique_handle_win32.h"
#include "compile/platform/wide_text_win32.h"
#include "compile/user_error.h"

namespace brassmill {
namespace {

// New and removed names, writes, and a new time alone.
constexpr DWORD kEntryChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                                FILE_NOTIFY_CHANGE_CREATION;

// How long the end of a watch waits for the system to give back each cancelled read.
constexpr DWORD kCancelWaitMs = 2000;

// One folder's read of change notices, always pending while the folder is watched: the system
// writes into its buffer until the read completes on the watch's completion port.
struct FolderWatch {
    std::string folder;  // ending with a delimiter
    std::wstring wideFolder;
    UniqueHandle handle;
    OVERLAPPED overlapped{};
    alignas(DWORD) std::byte buffer[64 * 1024];
    bool pending = false;

    bool arm() {
        overlapped = OVERLAPPED{};
        pending = ReadDirectoryChangesW(handle.get(), buffer, sizeof buffer, FALSE, kEntryChanges,
                                        nullptr, &overlapped, nullptr) != FALSE;
        return pending;
    }
};

bool endsWithDelimiter(const std::string& folder) {
    return !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
}

// The name as the user knows it: a program that wrote through a short (8.3) name gets that name
// in the notice.
std::wstring longName(const std::wstring& folder, std::wstring name) {
    if (name.find(L'~') == std::wstring::npos) {
        return name;
    }
    const std::wstring path = folder + name;
    wchar_t full[MAX_PATH];
    const DWORD length = GetLongPathNameW(path.c_str(), full, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return name;  // gone already, or too long to matter
    }
    const std::wstring_view text(full, length);
    return std::wstring(text.substr(text.find_last_of(L"\\/") + 1));
}

}  // namespace

struct ChangeWatch::State {
    UniqueHandle port;
    std::map<std::string, std::unique_ptr<FolderWatch>> watches;  // by the folder as given

    // Every change the read of `watch` brought, into `changes`; the read is then made again.
    void take(FolderWatch& watch, DWORD bytes, FolderChanges& changes) {
        watch.pending = false;
        if (bytes == 0) {
            changes.lost = true;  // more than the buffer held
        }
        for (std::size_t at = 0; bytes != 0 && at < bytes;) {
            const auto* notice =
                reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watch.buffer + at);
            const std::wstring name(notice->FileName, notice->FileNameLength / sizeof(wchar_t));
            changes.paths.push_back(watch.folder + narrow(longName(watch.wideFolder, name)));
            if (notice->NextEntryOffset == 0) {
                break;
            }
            at += notice->NextEntryOffset;
        }
        if (!watch.arm()) {
            watches.erase(watch.folder);  // the folder is gone
        }
    }
};

ChangeWatch::ChangeWatch() : state_(std::make_unique<State>()) {
    state_->port.reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!state_->port) {
        throw UserError("Cannot watch for changes. " + systemErrorText(GetLastError()));
    }
}

ChangeWatch::~ChangeWatch() {
    std::size_t pending = 0;
    for (auto& [folder, watch] : state_->watches) {
        if (watch->pending && CancelIoEx(watch->handle.get(), &watch->overlapped) != FALSE) {
            ++pending;
        }
    }
    // A buffer may only go once the system has given its read back.
    for (; pending != 0; --pending) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        if (!GetQueuedCompletionStatus(state_->port.get(), &bytes, &key, &overlapped,
                                       kCancelWaitMs) &&
            overlapped == nullptr) {
            // Not given back: the buffers stay, as the system may still write into them.
            for (auto& [folder, watch] : state_->watches) {
                (void)watch.release();
            }
            return;
        }
    }
}

bool ChangeWatch::watchFolder(const std::string& folder) {
    const std::string named = endsWithDelimiter(folder) ? folder : folder + '\\';
    if (state_->watches.count(named) != 0) {
        return true;
    }
    const std::optional<std::wstring> wide = widen(named);
    if (!wide) {
        return false;
    }
    auto watch = std::make_unique<FolderWatch>();
    watch->folder = named;
    watch->wideFolder = *wide;
    watch->handle.reset(CreateFileW(
        wide->c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!watch->handle) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME) {
            return false;
        }
        throw UserError("Cannot watch the folder \"" + folder + "\". " + systemErrorText(error));
    }
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    if (CreateIoCompletionPort(watch->handle.get(), state_->port.get(),
                               reinterpret_cast<ULONG_PTR>(watch.get()), 0) == nullptr ||
        !watch->arm()) {
        throw UserError("Cannot watch the folder \"" + folder + "\". " +
                        systemErrorText(GetLastError()));
    }
    state_->watches.emplace(named, std::move(watch));
    return true;
}

FolderChanges ChangeWatch::waitForChanges(std::chrono::milliseconds timeout) {
    FolderChanges changes;
    // The first completion waits; whatever else is ready comes along.
    for (DWORD wait = static_cast<DWORD>(timeout.count());; wait = 0) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const bool read =
            GetQueuedCompletionStatus(state_->port.get(), &bytes, &key, &overlapped, wait) != FALSE;
        if (overlapped == nullptr) {
            return changes;  // nothing (more) ready
        }
        auto& watch = *reinterpret_cast<FolderWatch*>(key);
        if (!read) {
            watch.pending = false;
            state_->watches.erase(watch.folder);  // the folder is gone
            continue;
        }
        state_->take(watch, bytes, changes);
    }
}

}  // namespace brassmill
