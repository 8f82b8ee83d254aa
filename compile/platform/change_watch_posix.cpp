#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compile/platform/change_notification_posix.h"
#include "compile/platform/change_watch.h"
#include "compile/platform/unique_fd_posix.h"
#include "compile/user_error.h"

namespace brassmill {

using change_notification::folderIdentity;

namespace {

std::string withClosingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

}  // namespace

std::string cannotWatchMessage(const std::string& folder, unsigned long systemError) {
    const int error = static_cast<int>(systemError);
    // The system calls its limit of watches "No space left on device", which sends the user to
    // the disk.
    const std::string reason = error == ENOSPC ? "The system's limit of watched folders is reached "
                                                 "(the setting fs.inotify.max_user_watches)."
                                               : std::string(std::strerror(error));
    return "Cannot watch the folder \"" + folder + "\". " + reason;
}

struct ChangeWatch::State {
    struct Watched {
        std::pair<dev_t, ino_t> identity;
        // Every path that names the folder (links to one folder share its watch).
        std::vector<std::string> folders;
    };

    UniqueFd notices;
    std::map<int, Watched> watches;  // by the system's watch

    // Ends the watch, the folders it stood for gone.
    void drop(std::map<int, Watched>::iterator watch, std::vector<std::string>& gone) {
        gone.insert(gone.end(), watch->second.folders.begin(), watch->second.folders.end());
        ::inotify_rm_watch(notices.get(), watch->first);
        watches.erase(watch);
    }

    // Keeps of the watch's folders those still standing at their paths as the folder watched,
    // the others gone; ends a watch left with none. False when it was ended.
    bool keepStanding(std::map<int, Watched>::iterator watch, std::vector<std::string>& gone) {
        std::vector<std::string>& folders = watch->second.folders;
        for (auto folder = folders.begin(); folder != folders.end();) {
            if (folderIdentity(*folder) == watch->second.identity) {
                ++folder;
            } else {
                gone.push_back(*folder);
                folder = folders.erase(folder);
            }
        }
        if (folders.empty()) {
            drop(watch, gone);
            return false;
        }
        return true;
    }
};

ChangeWatch::ChangeWatch() : state_(std::make_unique<State>()) {
    state_->notices.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!state_->notices) {
        throw UserError(std::string("Cannot watch for changes. ") + std::strerror(errno));
    }
}

ChangeWatch::~ChangeWatch() = default;

bool ChangeWatch::watchFolder(const std::string& folder) {
    if (!folderIdentity(folder)) {
        return false;
    }
    const int watch = ::inotify_add_watch(state_->notices.get(), folder.c_str(),
                                          change_notification::kFolderChanges);
    if (watch < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return false;  // gone since it was looked at
        }
        throw UserError(cannotWatchMessage(folder, static_cast<unsigned long>(errno)));
    }
    const auto identity = folderIdentity(folder);
    if (!identity) {
        return false;  // gone meanwhile: its watch ends by itself
    }
    const std::string named = withClosingSlash(folder);
    // A folder made anew at the path takes the path from the one watched before.
    for (auto other = state_->watches.begin(); other != state_->watches.end();) {
        auto& folders = other->second.folders;
        const auto at = std::find(folders.begin(), folders.end(), named);
        if (other->first == watch || at == folders.end()) {
            ++other;
            continue;
        }
        folders.erase(at);
        if (folders.empty()) {
            ::inotify_rm_watch(state_->notices.get(), other->first);
            other = state_->watches.erase(other);
        } else {
            ++other;
        }
    }
    State::Watched& watched = state_->watches[watch];
    watched.identity = *identity;
    if (std::find(watched.folders.begin(), watched.folders.end(), named) == watched.folders.end()) {
        watched.folders.push_back(named);
    }
    return true;
}

FolderChanges ChangeWatch::waitForChanges(std::chrono::milliseconds timeout) {
    FolderChanges changes;
    pollfd ready{state_->notices.get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
        return changes;  // a time-out, or a signal the caller wants to look at
    }
    std::set<int> looked;  // watches whose folders were found standing since this read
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
            const auto watch = state_->watches.find(event->wd);
            if (watch == state_->watches.end()) {
                continue;
            }
            if ((event->mask & (IN_IGNORED | IN_MOVE_SELF)) != 0) {
                state_->drop(watch, changes.gone);  // removed, or moved away
                continue;
            }
            // A folder moved away with a folder above it is told nothing of its move.
            if (looked.insert(event->wd).second && !state_->keepStanding(watch, changes.gone)) {
                continue;
            }
            if (event->len == 0) {
                continue;  // about the folder itself
            }
            for (const std::string& folder : watch->second.folders) {
                changes.paths.push_back(folder + event->name);
            }
        }
    }
    return changes;
}

std::vector<std::string> ChangeWatch::lookAgain() {
    std::vector<std::string> gone;
    for (auto watch = state_->watches.begin(); watch != state_->watches.end();) {
        const auto next = std::next(watch);
        state_->keepStanding(watch, gone);
        watch = next;
    }
    return gone;
}

}  // namespace brassmill
