#include <sys/vfs.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "compile/platform/change_notices.h"
#include "compile/platform/change_notification_posix.h"
#include "compile/platform/unique_fd_posix.h"

namespace brassmill {
namespace {

// Any write to a followed file, a new time or owner or link count, and the file moved or removed.
constexpr std::uint32_t kFileChanges =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;
// Well below the system's usual limit of followed files, which a watch of folders shares.
constexpr std::size_t kMostSubjects = 4096;

// File systems that only this machine's kernel writes, so that it tells of every change: not
// a network, shared-folder or user-space one, where another client's writes go untold.
bool tellsEveryChange(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0xEF53UL:      // ext2, ext3, ext4
        case 0x58465342UL:  // XFS
        case 0x9123683EUL:  // Btrfs
        case 0x01021994UL:  // tmpfs
        case 0xF2F52010UL:  // F2FS
        case 0x2FC12FC1UL:  // ZFS
            return true;
        default:
            return false;
    }
}

using change_notification::Identity;

// The folder (links followed) or the regular file (itself, not a link) at the path.
std::optional<Identity> identityAt(const std::string& path, bool folder) {
    return folder ? change_notification::folderIdentity(path)
                  : change_notification::regularFileIdentity(path);
}

}  // namespace

struct ChangeNotices::State {
    struct Subject {
        std::uint64_t serial = 0;  // the serial of its mark since the last notice
        Identity identity;
    };

    // Made when something is first followed: a cache that follows nothing has none.
    UniqueFd notices;
    std::uint64_t lastSerial = 0;
    std::uint64_t told = 0;
    std::unordered_map<int, Subject> subjects;  // by watch descriptor
    bool broken = false;  // the notices cannot be had, or can no longer be read

    std::optional<Mark> follow(const std::string& path, bool folder) {
        if (!notices && !broken) {
            notices.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
            broken = !notices;  // none to be had: nothing is followed
        }
        if (broken || subjects.size() >= kMostSubjects) {
            return std::nullopt;
        }
        const std::optional<Identity> before = identityAt(path, folder);
        if (!before || !tellsEveryChange(path)) {
            return std::nullopt;
        }
        const int subject =
            ::inotify_add_watch(notices.get(), path.c_str(),
                                folder ? change_notification::kFolderChanges : kFileChanges);
        // Replaced between the two looks, the watch may be on another: no mark.
        if (subject < 0 || identityAt(path, folder) != before) {
            return std::nullopt;
        }
        auto [at, added] = subjects.try_emplace(subject);
        if (added || at->second.identity != *before) {
            at->second = {++lastSerial, *before};
        }
        return Mark{subject, at->second.serial};
    }

    void changed(Subject& subject) { subject.serial = ++lastSerial; }
};

ChangeNotices::ChangeNotices() : state_(std::make_unique<State>()) {}

ChangeNotices::~ChangeNotices() = default;

std::optional<ChangeNotices::Mark> ChangeNotices::followFolder(const std::string& path) {
    const std::unique_lock lock(mutex_);
    return state_->follow(path, true);
}

std::optional<ChangeNotices::Mark> ChangeNotices::followFile(const std::string& path) {
    const std::unique_lock lock(mutex_);
    return state_->follow(path, false);
}

void ChangeNotices::takeNotices() {
    const std::unique_lock lock(mutex_);
    if (!state_->notices || state_->broken) {
        return;
    }
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t read = ::read(state_->notices.get(), buffer, sizeof buffer);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0 && errno == EAGAIN) {
            return;
        }
        if (read <= 0) {
            state_->broken = true;  // trust nothing from now on
            ++state_->told;
            return;
        }
        for (const char* at = buffer; at < buffer + read;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            ++state_->told;
            if (event->mask & IN_Q_OVERFLOW) {
                for (auto& [subject, followed] : state_->subjects) {
                    state_->changed(followed);
                }
                continue;
            }
            const auto followed = state_->subjects.find(event->wd);
            if (followed == state_->subjects.end()) {
                continue;
            }
            if (event->mask & IN_IGNORED) {
                state_->subjects.erase(followed);  // no longer followed: no mark of it holds
            } else {
                state_->changed(followed->second);
            }
        }
    }
}

std::uint64_t ChangeNotices::told() const {
    const std::shared_lock lock(mutex_);
    return state_->told;
}

bool ChangeNotices::unchanged(const Mark& mark) const {
    const std::shared_lock lock(mutex_);
    const auto followed = state_->subjects.find(mark.subject);
    return !state_->broken && followed != state_->subjects.end() &&
           followed->second.serial == mark.serial;
}

bool ChangeNotices::stillAt(const Mark& mark, const std::string& path) const {
    std::optional<Identity> identity;
    {
        const std::shared_lock lock(mutex_);
        const auto followed = state_->subjects.find(mark.subject);
        if (followed == state_->subjects.end()) {
            return false;
        }
        identity = followed->second.identity;
    }
    return identityAt(path, true) == identity;
}

}  // namespace brassmill
