#pragma once

// What the two users of inotify (the watch of folders and the include files' notices) share:
// which changes to a folder are told, and how the folder or file followed is known apart from
// another put at its path. Only their files include this.
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace brassmill::change_notification {

// Writes to an entry (also those of a program that keeps the file open), closes after writing,
// new names, removals, and a new time alone (`touch`); and the folder itself moved away. Its
// removal ends the watch, which is told too.
constexpr std::uint32_t kFolderChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE |
                                         IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF |
                                         IN_ONLYDIR;

// What stands at a path, whatever its name: its device and inode.
using Identity = std::pair<dev_t, ino_t>;

// The folder that stands at the path (links followed), if one does.
inline std::optional<Identity> folderIdentity(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return Identity(info.st_dev, info.st_ino);
}

// The regular file that stands at the path itself (a link is not followed), if one does.
inline std::optional<Identity> regularFileIdentity(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return Identity(info.st_dev, info.st_ino);
}

}  // namespace brassmill::change_notification
