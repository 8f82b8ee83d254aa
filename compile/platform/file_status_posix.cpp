// What stands at a path and when it was written, as the file services tell it on POSIX.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "compile/platform/file_services.h"
#include "compile/text/dos_stamp.h"

namespace brassmill {
namespace {

// Looks each path up afresh and keeps nothing between calls. Most functions go through statPath,
// which follows symbolic links and turns an empty path or a failed stat into false, so a missing
// file and an unreachable one look alike. Each caller then gives its own form of no answer: false,
// Missing, -1 or nullopt.
bool statPath(const std::string& path, struct stat& info) {
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

bool fileExists(const std::string& path) {
    struct stat info {};
    return statPath(path, info) && !S_ISDIR(info.st_mode);
}

// Calls stat itself, since the answer hangs on errno and not just on the failure.
std::optional<std::string> pathTooLongReason(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENAMETOOLONG) {
        return std::string(std::strerror(ENAMETOOLONG));
    }
    return std::nullopt;
}

FileKind fileKind(const std::string& path) {
    struct stat info {};
    if (!statPath(path, info)) {
        return FileKind::Missing;
    }
    if (S_ISREG(info.st_mode)) {
        return FileKind::Regular;
    }
    return S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::Other;
}

bool folderExists(const std::string& path) {
    struct stat info {};
    return statPath(path, info) && S_ISDIR(info.st_mode);
}

std::optional<std::vector<std::string>> regularFilesIn(const std::string& folder) {
    DIR* const listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return std::nullopt;
    }
    // An empty name never gets here, as opendir refuses it, so back() has a character to look at.
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each round because the stat below may have set it.
        errno = 0;
        const dirent* const entry = ::readdir(listing);
        if (entry == nullptr) {
            break;
        }
        // Only a link, or an entry whose kind the file system does not tell, costs a look.
        struct stat info {};
        if (entry->d_type == DT_REG ||
            ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
             statPath(prefix + entry->d_name, info) && S_ISREG(info.st_mode))) {
            names.emplace_back(entry->d_name);
        }
    }
    // Taken before closedir can change it. An error midway drops the names gathered so far, so a
    // partial list is never returned.
    const int error = errno;
    ::closedir(listing);
    if (error != 0) {
        return std::nullopt;
    }
    return names;
}

std::int32_t fileModificationStamp(const std::string& path) {
    struct stat info {};
    if (!statPath(path, info) || S_ISDIR(info.st_mode)) {
        return -1;
    }
    struct tm local {};
    if (::localtime_r(&info.st_mtime, &local) == nullptr) {
        return -1;
    }
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return packDosStamp({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec});
}

std::optional<std::string> fileVersion(const std::string& path) {
    struct stat info {};
    if (!statPath(path, info) || S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    // Device and inode change when another file takes the name, and the change time moves even if
    // the write time is set back. Nanoseconds are not padded, so the text serves for comparing
    // only.
    return std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' +
           std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) + '.' +
           std::to_string(info.st_mtim.tv_nsec) + ':' + std::to_string(info.st_ctim.tv_sec) + '.' +
           std::to_string(info.st_ctim.tv_nsec);
}

std::optional<std::filesystem::file_time_type> folderWriteTime(const std::string& folder) {
    struct stat info {};
    if (!statPath(folder, info) || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    const std::chrono::sys_time<std::chrono::nanoseconds> written(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    return std::chrono::file_clock::from_sys(written);
}

bool sameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    // Two hard links to one file are the same, while two missing paths are not.
    return statPath(first, a) && statPath(second, b) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace brassmill
