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
#include "compile/platform/file_services_platform.h"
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

}  // namespace

namespace file_platform {

ErrorCode lastError() {
    return static_cast<ErrorCode>(errno);
}

std::string errorText(ErrorCode error) {
    return reasonOf(static_cast<int>(error));
}

bool isMissing(ErrorCode error) {
    return error == ENOENT;
}

bool forbidsNewFiles(ErrorCode error) {
    return error == EACCES || error == EPERM;
}

bool isOutOfSpace(ErrorCode error) {
    return error == ENOSPC || error == EIO || error == EDQUOT;
}

std::string linkTarget(const std::string& fullPath) {
    std::string path = fullPath;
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

ExistingFile existingFile(const std::string& path) {
    ExistingFile existing;
    struct stat info {};
    existing.exists = statPath(path, info);
    if (!existing.exists) {
        return existing;
    }
    existing.regular = S_ISREG(info.st_mode);
    existing.attributes = info.st_mode & 07777;
    if (S_ISDIR(info.st_mode)) {
        existing.refusal = EISDIR;
    } else if (::access(path.c_str(), W_OK) != 0) {
        existing.refusal = static_cast<ErrorCode>(errno);
    }
    return existing;
}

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

struct SourceFile::State {
    UniqueFd fd;
    struct stat info {};
    int error = 0;
};

SourceFile::SourceFile(const std::string& path) : state_(std::make_unique<State>()) {
    // Not waiting to open: a pipe is refused below, not read.
    state_->fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!state_->fd || ::fstat(state_->fd.get(), &state_->info) != 0) {
        state_->error = errno;
    } else if (!S_ISREG(state_->info.st_mode)) {
        state_->error = S_ISDIR(state_->info.st_mode) ? EISDIR : EINVAL;
    }
}

SourceFile::~SourceFile() = default;

ErrorCode SourceFile::error() const {
    return static_cast<ErrorCode>(state_->error);
}

std::uint64_t SourceFile::size() const {
    return static_cast<std::uint64_t>(state_->info.st_size);
}

std::optional<std::size_t> SourceFile::read(char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(state_->fd.get(), buffer, capacity);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

// The stamp came with the file's status when it was opened.
bool SourceFile::takeStamp() {
    return true;
}

// Where the file system allows, the file has no name until it is complete, so a process killed
// while writing it leaves nothing behind.
struct ReplacementFile::State {
    std::string folder;
    std::string path;  // the name while it has one
    UniqueFd fd;
    bool unnamed = false;
    int error = 0;

    // A name for the unnamed file, so that it can be renamed over the target.
    bool giveName() {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = temporaryName(folder);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                path = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }
};

ReplacementFile::ReplacementFile(const std::string& target) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.folder = folderOf(target);
    if (timeToLookThrough(s.folder)) {
        removeStaleTemporaryFiles(s.folder);
    }
    const mode_t mode = 0600;
#ifdef O_TMPFILE
    s.fd.reset(::open(s.folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (s.fd && ::access("/proc/self/fd", X_OK) == 0) {
        s.unnamed = true;
    } else {
        s.fd.reset();
    }
#endif
    for (int attempt = 0; !s.fd && attempt < 100; ++attempt) {
        std::string candidate = temporaryName(s.folder);
        s.fd.reset(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (s.fd) {
            s.path = std::move(candidate);
        } else if (errno != EEXIST) {
            s.error = errno;
            return;
        }
    }
    if (!s.fd) {
        s.error = EEXIST;
        return;
    }
    // Held until the rename, so a cleanup by another process never takes it for stale.
    ::flock(s.fd.get(), LOCK_EX | LOCK_NB);
}

ReplacementFile::~ReplacementFile() {
    if (!state_->path.empty()) {
        const int error = errno;
        ::unlink(state_->path.c_str());
        errno = error;
    }
}

ErrorCode ReplacementFile::error() const {
    return static_cast<ErrorCode>(state_->error);
}

bool ReplacementFile::write(std::string_view piece) {
    return writeAll(state_->fd.get(), piece);
}

void ReplacementFile::keepAttributes(std::optional<std::uint32_t> kept) {
    ::fchmod(state_->fd.get(), kept ? static_cast<mode_t>(*kept) : newFileMode());
}

// The copy keeps the source's permission bits and its times.
bool ReplacementFile::stampLike(const SourceFile& source) {
    const struct stat& info = source.state_->info;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::fchmod(state_->fd.get(), info.st_mode & 07777);
    return ::futimens(state_->fd.get(), times) == 0;
}

bool ReplacementFile::commitTo(const std::string& target, Durability durability) {
    State& s = *state_;
    if (durability == Durability::OnDisk && ::fdatasync(s.fd.get()) != 0) {
        return false;
    }
    if (s.unnamed && !s.giveName()) {
        return false;
    }
    if (::rename(s.path.c_str(), target.c_str()) != 0) {
        return false;
    }
    s.path.clear();
    return s.fd.close();
}

}  // namespace file_platform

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

std::optional<std::vector<std::string>> regularFilesIn(const std::string& folder) {
    DIR* const listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return std::nullopt;
    }
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    std::vector<std::string> names;
    for (;;) {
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
    const int error = errno;
    ::closedir(listing);
    if (error != 0) {
        return std::nullopt;
    }
    return names;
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

struct FileLock::Handle {
    UniqueFd fd;
    bool stopped = false;
};

FileLock::FileLock(const std::string& path, const LockWaiting& waiting)
    : handle_(std::make_unique<Handle>()) {
    // Beside the file a link leads to: program folders that share a record file through links
    // must take one lock.
    const std::string lockPath = file_platform::linkTarget(absolutePath(path)) + ".lock";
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

}  // namespace brassmill
