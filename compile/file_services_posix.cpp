/*
 * Answers questions about files and replaces them whole through POSIX calls. Path queries go
 * through one stat helper, so an empty path and one that stat cannot reach both count as absent. A
 * copy or a write first fills a temporary file in the target's folder, then sets its mode, and
 * last renames it over the target. Until that rename the old target is untouched, and a failure on
 * the way removes the temporary file. Failed queries and copies come back as return values, while
 * failed writes throw UserError.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "compile/dos_stamp.h"
#include "compile/file_services.h"
#include "compile/unique_fd_posix.h"
#include "compile/user_error.h"

namespace brassmill {
namespace {

// Follows symbolic links, so a link to nowhere counts as no file. `info` is only filled in when
// this returns true.
bool statPath(const std::string& path, struct stat& info) {
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        // A write may take fewer bytes than asked: if 4 of 10 are taken, the loop goes on with the
        // remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string folderOf(const std::string& fullPath) {
    const auto slash = fullPath.find_last_of('/');
    // Keeps the slash, so a name can be appended directly: "/a/b.txt" gives "/a/".
    return slash == std::string::npos ? std::string(".") : fullPath.substr(0, slash + 1);
}

// Permission bits a newly created file would get, so a replaced file looks like a written one.
mode_t newFileMode() {
    // The mask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644.
    return 0666 & ~mask;
}

[[noreturn]] void throwCannotCreate(const std::string& fullPath, int error) {
    throw UserError("Cannot create file \"" + fullPath + "\". " + std::strerror(error));
}

// A temporary file beside the target that is renamed over it, or removed if it never is.
class ReplacementFile {
public:
    // mkstemp fills in the X's inside path_ itself, which then holds the real name. The file lies
    // in the target's folder because a rename cannot cross file systems. On failure path_ is
    // emptied, which is what opened() and the destructor test.
    explicit ReplacementFile(const std::string& target)
        : path_(folderOf(target) + ".brassmill-XXXXXX"), fd_(::mkstemp(path_.data())) {
        if (fd_.get() < 0) {
            path_.clear();
        }
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    bool opened() const { return !path_.empty(); }
    int fd() const { return fd_.get(); }
    enum class Durability { OnDisk, Cached };
    // Closes and renames over the target (after flushing to disk when asked); false (errno set)
    // on failure.
    bool commitTo(const std::string& target, Durability durability = Durability::OnDisk) {
        // Closing comes before the rename, so an error reported only at close still leaves the old
        // target standing.
        if ((durability == Durability::OnDisk && ::fdatasync(fd_.get()) != 0) || !fd_.close()) {
            return false;
        }
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            return false;
        }
        // The temporary name is gone now; emptying it keeps the destructor from unlinking.
        path_.clear();
        return true;
    }

private:
    // Must stay declared before fd_, whose initializer has mkstemp write into this string.
    std::string path_;
    UniqueFd fd_;
};

}  // namespace

bool fileExists(const std::string& path) {
    struct stat info {};
    return statPath(path, info) && !S_ISDIR(info.st_mode);
}

bool folderExists(const std::string& path) {
    struct stat info {};
    return statPath(path, info) && S_ISDIR(info.st_mode);
}

bool createFolder(const std::string& path) {
    // Also false when the folder already exists or its parent is missing.
    return ::mkdir(path.c_str(), 0777) == 0;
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
    // A file renamed into place shows by its inode, and one whose last-write time was set back
    // still shows by its change time.
    return std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' +
           std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) + '.' +
           std::to_string(info.st_mtim.tv_nsec) + ':' + std::to_string(info.st_ctim.tv_sec) + '.' +
           std::to_string(info.st_ctim.tv_nsec);
}

bool sameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    // Device and inode together identify a file, so hard links and symbolic links to it compare
    // equal.
    return statPath(first, a) && statPath(second, b) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool copyFileReplacing(const std::string& from, const std::string& to) {
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Asks the open descriptor, not the path, so mode and times belong to the very file being
    // read. Only regular files are copied.
    if (source.get() < 0 || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    ReplacementFile target(to);
    if (!target.opened()) {
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(target.fd(), {buffer, static_cast<std::size_t>(got)})) {
            return false;
        }
    }
    // The copy keeps the source's last-write time, as a file copy on Windows does.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::fchmod(target.fd(), info.st_mode & 07777);
    // No flush to disk: the copy is made anew from the user's own file at every compile.
    return ::futimens(target.fd(), times) == 0 &&
           target.commitTo(to, ReplacementFile::Durability::Cached);
}

void writeFileWhole(const std::string& path, std::string_view bytes) {
    const std::string fullPath = absolutePath(path);
    struct stat existing {};
    // `existing` holds a usable mode only when this is true; a new file gets newFileMode()
    // instead.
    const bool exists = statPath(fullPath, existing);
    if (exists && S_ISDIR(existing.st_mode)) {
        throwCannotCreate(fullPath, EISDIR);
    }
    // A file the user made read-only stays as it is, as it would when opened for writing.
    if (exists && ::access(fullPath.c_str(), W_OK) != 0) {
        throwCannotCreate(fullPath, errno);
    }
    ReplacementFile replacement(fullPath);
    if (!replacement.opened()) {
        throwCannotCreate(fullPath, errno);
    }
    if (!writeAll(replacement.fd(), bytes)) {
        throw UserError("Stream write error");
    }
    ::fchmod(replacement.fd(), exists ? existing.st_mode & 07777 : newFileMode());
    if (!replacement.commitTo(fullPath)) {
        // A full disk or quota may show only at the flush or close, so these count as writing
        // stopped short, not as a failure to create.
        if (errno == ENOSPC || errno == EIO || errno == EDQUOT) {
            throw UserError("Stream write error");
        }
        throwCannotCreate(fullPath, errno);
    }
}

std::optional<std::string> readFileWhole(const std::string& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // What was read so far is dropped, so a caller never takes part of a file for the
            // whole.
            return std::nullopt;
        }
        if (got == 0) {
            // An empty file gives an empty string, which differs from nothing.
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) {
            // Without a current directory to name, the path stays relative.
            return path;
        }
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    // The root folder already ends in a slash, so "a" there becomes "/a", not "//a".
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + path;
}

// Programs take their arguments as bytes here: every path reaches them as it is.
std::string pathForNarrowProgram(const std::string& path) {
    return path;
}

}  // namespace brassmill
