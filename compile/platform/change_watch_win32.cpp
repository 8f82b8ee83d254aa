#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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

// Which folder a handle holds: its volume and its index there.
using FolderIdentity = std::tuple<DWORD, DWORD, DWORD>;

std::optional<FolderIdentity> identityOf(HANDLE folder) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::nullopt;
    }
    return FolderIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

UniqueHandle openFolder(const std::wstring& folder, DWORD flags) {
    return UniqueHandle(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

// The folder that stands at the path now, if one does.
std::optional<FolderIdentity> identityAt(const std::wstring& folder) {
    const UniqueHandle handle = openFolder(folder, 0);
    return handle ? identityOf(handle.get()) : std::nullopt;
}

// One folder's read of change notices, always pending while the folder is watched: the system
// writes into its buffer until the read completes on the watch's completion port.
struct FolderWatch {
    std::string folder;  // ending with a delimiter
    std::wstring wideFolder;
    FolderIdentity identity{};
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
    bool standing() const { return identityAt(wideFolder) == identity; }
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

std::string cannotWatchMessage(const std::string& folder, unsigned long systemError) {
    return "Cannot watch the folder \"" + folder + "\". " +
           systemErrorText(static_cast<DWORD>(systemError));
}

struct ChangeWatch::State {
    UniqueHandle port;
    std::map<std::string, std::unique_ptr<FolderWatch>> watches;  // by the folder as given
    // Watches ended while their read was pending: a buffer may only go once the system has
    // given its read back.
    std::vector<std::unique_ptr<FolderWatch>> retired;

    // Ends the watch of the folder, which is gone.
    void drop(std::map<std::string, std::unique_ptr<FolderWatch>>::iterator watch,
              std::vector<std::string>& gone) {
        gone.push_back(watch->first);
        if (watch->second->pending) {
            // Cancelled or completed already, its read still comes back to the port.
            CancelIoEx(watch->second->handle.get(), &watch->second->overlapped);
            retired.push_back(std::move(watch->second));
        }
        watches.erase(watch);
    }

    // Every change the read of `watch` brought, into `changes`; the read is then made again.
    void take(FolderWatch& watch, DWORD bytes, FolderChanges& changes) {
        watch.pending = false;
        const auto at = watches.find(watch.folder);
        if (at == watches.end()) {
            return;
        }
        // A folder moved away with a folder above it is told nothing of its move.
        if (!watch.standing()) {
            changes.gone.push_back(watch.folder);
            watches.erase(at);
            return;
        }
        if (bytes == 0) {
            changes.lost = true;  // more than the buffer held
        }
        for (std::size_t offset = 0; bytes != 0 && offset < bytes;) {
            const auto* notice =
                reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watch.buffer + offset);
            const std::wstring name(notice->FileName, notice->FileNameLength / sizeof(wchar_t));
            changes.paths.push_back(watch.folder + narrow(longName(watch.wideFolder, name)));
            if (notice->NextEntryOffset == 0) {
                break;
            }
            offset += notice->NextEntryOffset;
        }
        if (!watch.arm()) {
            changes.gone.push_back(watch.folder);
            watches.erase(at);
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
    std::size_t pending = state_->retired.size();
    for (auto& [folder, watch] : state_->watches) {
        if (watch->pending && CancelIoEx(watch->handle.get(), &watch->overlapped) != FALSE) {
            ++pending;
        }
    }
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
            for (auto& watch : state_->retired) {
                (void)watch.release();
            }
            return;
        }
    }
}

bool ChangeWatch::watchFolder(const std::string& folder) {
    const std::string named = endsWithDelimiter(folder) ? folder : folder + '\\';
    const auto existing = state_->watches.find(named);
    if (existing != state_->watches.end()) {
        if (existing->second->standing()) {
            return true;
        }
        std::vector<std::string> gone;
        state_->drop(existing, gone);  // a folder made anew at the path is watched in its place
    }
    const std::optional<std::wstring> wide = widen(named);
    if (!wide) {
        return false;
    }
    auto watch = std::make_unique<FolderWatch>();
    watch->folder = named;
    watch->wideFolder = *wide;
    watch->handle = openFolder(*wide, FILE_FLAG_OVERLAPPED);
    if (!watch->handle) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME) {
            return false;
        }
        throw UserError(cannotWatchMessage(folder, error));
    }
    const auto identity = identityOf(watch->handle.get());
    if (!identity) {
        return false;
    }
    watch->identity = *identity;
    if (CreateIoCompletionPort(watch->handle.get(), state_->port.get(),
                               reinterpret_cast<ULONG_PTR>(watch.get()), 0) == nullptr ||
        !watch->arm()) {
        throw UserError(cannotWatchMessage(folder, GetLastError()));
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
        auto* watch = reinterpret_cast<FolderWatch*>(key);
        const auto retired = std::find_if(
            state_->retired.begin(), state_->retired.end(),
            [watch](const std::unique_ptr<FolderWatch>& r) { return r.get() == watch; });
        if (retired != state_->retired.end()) {
            state_->retired.erase(retired);  // its cancelled read came back
            continue;
        }
        if (!read) {
            watch->pending = false;
            changes.gone.push_back(watch->folder);
            state_->watches.erase(watch->folder);  // the folder is gone
            continue;
        }
        state_->take(*watch, bytes, changes);
    }
}

std::vector<std::string> ChangeWatch::lookAgain() {
    std::vector<std::string> gone;
    for (auto watch = state_->watches.begin(); watch != state_->watches.end();) {
        const auto next = std::next(watch);
        if (!watch->second->standing()) {
            state_->drop(watch, gone);
        }
        watch = next;
    }
    return gone;
}

}  // namespace brassmill
