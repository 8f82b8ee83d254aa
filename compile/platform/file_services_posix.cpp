#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>

#include "compile/dos_stamp.h"
#include "compile/platform/file_services.h"
#include "compile/platform/unique_fd_posix.h"

namespace brassmill {
namespace {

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
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string folderOf(const std::string& fullPath) {
    const auto slash = fullPath.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : fullPath.substr(0, slash + 1);
}

// Permission bits a newly created file would get, so a replaced file looks like a written one.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string reasonOf(int error) {
    return std::strerror(error);
}

// A temporary file is only taken for left behind once it has not been written for this long, so
// a file another process has just made, and not locked yet, is safe.
constexpr time_t kStaleAfterSeconds = 10;

// Every writer holds a lock on its temporary file until it is renamed over the target, so one
// that nobody holds was left by a process that was killed.
void removeStaleTemporaryFiles(const std::string& folder) {
    DIR* const listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryFileName(entry->d_name)) {
            continue;
        }
        const std::string path = folder + entry->d_name;
        const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            now - info.st_mtim.tv_sec < kStaleAfterSeconds ||
            ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        ::unlink(path.c_str());
    }
    ::closedir(listing);
}

// Whether this process is to look through the folder for left-behind files now: at its first
// write there, then at most once in the time it takes a file to count as left behind. A batch
// writes a source copy into the program folder at every compile, and a look through its
// thousands of files each time would cost more than all its other work.
bool timeToLookThrough(const std::string& folder) {
    using Clock = std::chrono::steady_clock;
    static std::mutex mutex;
    static std::map<std::string, Clock::time_point> lastLook;
    const Clock::time_point now = Clock::now();
    const std::lock_guard<std::mutex> lock(mutex);
    const auto [last, first] = lastLook.try_emplace(folder, now);
    if (!first && now - last->second < std::chrono::seconds(kStaleAfterSeconds)) {
        return false;
    }
    last->second = now;
    return true;
}

// A name for a temporary file that is not taken yet (checked by the caller's exclusive create).
std::string temporaryName(const std::string& folder) {
    static std::atomic<unsigned long long> counter{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long unique = (static_cast<unsigned long long>(::getpid()) << 32) ^
                                      static_cast<unsigned long long>(now.tv_nsec) ^
                                      (++counter * 0x9E3779B97F4A7C15ull);
    return folder + temporaryFileName(unique);
}

// A temporary file in the target's folder that is renamed over the target, or removed if it
// never is. Where the file system allows, it has no name until it is complete, so a process
// killed while writing it leaves nothing behind.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target) : folder_(folderOf(target)) {
        if (timeToLookThrough(folder_)) {
            removeStaleTemporaryFiles(folder_);
        }
        const mode_t mode = 0600;
#ifdef O_TMPFILE
        fd_.reset(::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (fd_ && ::access("/proc/self/fd", X_OK) == 0) {
            unnamed_ = true;
        } else {
            fd_.reset();
        }
#endif
        for (int attempt = 0; !fd_ && attempt < 100; ++attempt) {
            std::string candidate = temporaryName(folder_);
            fd_.reset(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (fd_) {
                path_ = std::move(candidate);
            } else if (errno != EEXIST) {
                error_ = errno;
                return;
            }
        }
        if (!fd_) {
            error_ = EEXIST;
            return;
        }
        // Held until the rename, so a cleanup by another process never takes it for stale.
        ::flock(fd_.get(), LOCK_EX | LOCK_NB);
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    bool opened() const {
        return static_cast<bool>(fd_);
    }
    // Why it could not be made.
    int error() const {
        return error_;
    }
    int fd() const {
        return fd_.get();
    }
    // Renames over the target (after flushing to disk when asked), then closes; false (errno
    // set) on failure.
    bool commitTo(const std::string& target, Durability durability = Durability::OnDisk) {
        if (durability == Durability::OnDisk && ::fdatasync(fd_.get()) != 0) {
            return false;
        }
        if (unnamed_ && !giveName()) {
            return false;
        }
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            return false;
        }
        path_.clear();
        return fd_.close();
    }

private:
    // A name for the unnamed file, so that it can be renamed over the target.
    bool giveName() {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = temporaryName(folder_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                path_ = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    std::string folder_;
    std::string path_;  // the name while it has one
    UniqueFd fd_;
    bool unnamed_ = false;
    int error_ = 0;
};

// The file a chain of symbolic links ends at (the path itself when it is no link); the target
// need not exist. The path is a full path.
std::string linkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::string link(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
            return path;
        }
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : folderOf(path).append(link);
    }
    return path;
}

// Rewrites an existing file through its own descriptor: for a file in a folder where no other
// file can be made. Not atomic, so used only where nothing else can work.
std::optional<FileWriteFailure> rewriteInPlace(const std::string& path,
                                               const FileContentSource& content,
                                               Durability durability) {
    const UniqueFd file(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0) {
        return FileWriteFailure{false, reasonOf(errno)};
    }
    if (!S_ISREG(info.st_mode)) {
        return FileWriteFailure{false, reasonOf(EACCES)};
    }
    off_t size = 0;
    const auto write = [&](std::string_view piece) {
        size += static_cast<off_t>(piece.size());
        return writeAll(file.get(), piece);
    };
    if (!content(write) || ::ftruncate(file.get(), size) != 0 ||
        (durability == Durability::OnDisk && ::fdatasync(file.get()) != 0)) {
        return FileWriteFailure{true, reasonOf(errno)};
    }
    return std::nullopt;
}

}  // namespace

bool fileExists(const std::string& path) {
    struct stat info {};
    return statPath(path, info) && !S_ISDIR(info.st_mode);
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

bool createFolder(const std::string& path) {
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
    return packDosStamp({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec});
}

std::optional<std::string> fileVersion(const std::string& path) {
    struct stat info {};
    if (!statPath(path, info) || S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' +
           std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) + '.' +
           std::to_string(info.st_mtim.tv_nsec) + ':' + std::to_string(info.st_ctim.tv_sec) + '.' +
           std::to_string(info.st_ctim.tv_nsec);
}

bool sameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return statPath(first, a) && statPath(second, b) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::optional<FileCopyFailure> copyFileReplacing(const std::string& from, const std::string& to) {
    const auto failed = [](bool reading, int error) {
        return FileCopyFailure{reading, reasonOf(error)};
    };
    // Not waiting to open: a pipe at the path is refused below, not read.
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!source || ::fstat(source.get(), &info) != 0) {
        return failed(true, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return failed(true, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    const std::string target = linkTarget(absolutePath(to));
    ReplacementFile replacement(target);
    if (!replacement.opened()) {
        return failed(false, replacement.error());
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return failed(true, errno);
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(replacement.fd(), {buffer, static_cast<std::size_t>(got)})) {
            return failed(false, errno);
        }
    }
    // The copy keeps the source's last-write time, as a file copy on Windows does.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::fchmod(replacement.fd(), info.st_mode & 07777);
    // No flush to disk: the copy is made anew from the user's own file at every compile.
    if (::futimens(replacement.fd(), times) != 0 ||
        !replacement.commitTo(target, Durability::Cached)) {
        return failed(false, errno);
    }
    return std::nullopt;
}

std::optional<FileWriteFailure> replaceFileWhole(const std::string& path,
                                                 const FileContentSource& content,
                                                 Durability durability) {
    const std::string target = linkTarget(absolutePath(path));
    struct stat existing {};
    const bool exists = statPath(target, existing);
    if (exists && S_ISDIR(existing.st_mode)) {
        return FileWriteFailure{false, reasonOf(EISDIR)};
    }
    // A file the user made read-only stays as it is, as it would when opened for writing.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        return FileWriteFailure{false, reasonOf(errno)};
    }
    ReplacementFile replacement(target);
    if (!replacement.opened()) {
        const int error = replacement.error();
        if (exists && S_ISREG(existing.st_mode) && (error == EACCES || error == EPERM)) {
            return rewriteInPlace(target, content, durability);
        }
        return FileWriteFailure{false, reasonOf(error)};
    }
    if (!content(
            [&replacement](std::string_view piece) { return writeAll(replacement.fd(), piece); })) {
        return FileWriteFailure{true, reasonOf(errno)};
    }
    ::fchmod(replacement.fd(), exists ? existing.st_mode & 07777 : newFileMode());
    if (!replacement.commitTo(target, durability)) {
        const int error = errno;
        return FileWriteFailure{error == ENOSPC || error == EIO || error == EDQUOT,
                                reasonOf(error)};
    }
    return std::nullopt;
}

FileContent readWholeFile(const std::string& path) {
    FileContent content;
    // Not waiting to open: a pipe is refused, not read.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file) {
        if (errno != ENOENT) {
            content.status = FileContent::Status::Failed;
            content.reason = reasonOf(errno);
        }
        return content;
    }
    content.status = FileContent::Status::Failed;
    if (::fstat(file.get(), &info) != 0) {
        content.reason = reasonOf(errno);
        return content;
    }
    if (!S_ISREG(info.st_mode)) {
        content.reason = reasonOf(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        return content;
    }
    // One allocation for a file as large as it is now (it may still grow while it is read).
    content.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            content.reason = reasonOf(errno);
            content.bytes.clear();
            return content;
        }
        if (got == 0) {
            content.status = FileContent::Status::Read;
            return content;
        }
        content.bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

struct FileLock::Handle {
    UniqueFd fd;
    bool stopped = false;
};

FileLock::FileLock(const std::string& path, const LockWaiting& waiting)
    : handle_(std::make_unique<Handle>()) {
    // Beside the file a link leads to: program folders that share a record file through links
    // must take one lock.
    const std::string lockPath = linkTarget(absolutePath(path)) + ".lock";
    handle_->fd.reset(
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, newFileMode()));
    if (!handle_->fd) {
        // One that others may only read still serves: the lock is taken on the descriptor.
        handle_->fd.reset(::open(lockPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
    if (!handle_->fd) {
        return;
    }
    const int fd = handle_->fd.get();
    if (!waiting.stopRequested && !waiting.waitingLong) {
        // Nothing to look out for: the system wakes us the moment the lock is free.
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                handle_->fd.reset();
                return;
            }
        }
        return;
    }
    const LockWaitEnd end = waitForLock(
        [fd] {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                return LockAttempt::Taken;
            }
            return errno == EWOULDBLOCK || errno == EINTR ? LockAttempt::Busy : LockAttempt::Failed;
        },
        waiting);
    if (end != LockWaitEnd::Taken) {
        handle_->fd.reset();
        handle_->stopped = end == LockWaitEnd::Stopped;
    }
}

FileLock::~FileLock() = default;

bool FileLock::held() const {
    return static_cast<bool>(handle_->fd);
}

bool FileLock::stopped() const {
    return handle_->stopped;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) {
            return path;
        }
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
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
