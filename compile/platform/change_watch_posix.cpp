#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compile/platform/change_watch.h"
#include "compile/platform/unique_fd_posix.h"
#include "compile/user_error.h"

namespace brassmill {
namespace {

// Writes (also those of a program that keeps the file open), closes after writing, new names,
// removals, and a new time alone (`touch`).
constexpr std::uint32_t kEntryChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE |
                                        IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

std::string withClosingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

}  // namespace

struct ChangeWatch::State {
    UniqueFd notices;
    // One watch stands for every path that names its folder (links to one folder share it).
    std::map<int, std::vector<std::string>> foldersOfWatch;
};

ChangeWatch::ChangeWatch() : state_(std::make_unique<State>()) {
    state_->notices.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!state_->notices) {
        throw UserError(std::string("Cannot watch for changes. ") + std::strerror(errno));
    }
}

ChangeWatch::~ChangeWatch() = default;

bool ChangeWatch::watchFolder(const std::string& folder) {
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    const int watch = ::inotify_add_watch(state_->notices.get(), folder.c_str(), kEntryChanges);
    if (watch < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return false;  // gone since it was looked at
        }
        throw UserError("Cannot watch the folder \"" + folder + "\". " + std::strerror(errno));
    }
    std::vector<std::string>& folders = state_->foldersOfWatch[watch];
    const std::string named = withClosingSlash(folder);
    if (std::find(folders.begin(), folders.end(), named) == folders.end()) {
        folders.push_back(named);
    }
    return true;
}

FolderChanges ChangeWatch::waitForChanges(std::chrono::milliseconds timeout) {
    FolderChanges changes;
    pollfd ready{state_->notices.get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
        return changes;  // a time-out, or a signal the caller wants to look at
    }
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(state_->notices.get(), buffer, sizeof buffer);
        if (got <= 0) {
            break;  // EAGAIN: all read
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                changes.lost = true;
                continue;
            }
            const auto folders = state_->foldersOfWatch.find(event->wd);
            if (folders == state_->foldersOfWatch.end()) {
                continue;
            }
            if ((event->mask & IN_IGNORED) != 0) {
                state_->foldersOfWatch.erase(folders);  // the folder is gone
                continue;
            }
            if (event->len == 0) {
                continue;  // about the folder itself
            }
            for (const std::string& folder : folders->second) {
                changes.paths.push_back(folder + event->name);
            }
        }
    }
    return changes;
}

}  // namespace brassmill
