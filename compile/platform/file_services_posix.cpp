/*
 * Carries out the file steps on POSIX with raw descriptors, errno codes and flock. A replacement
 * starts as a TemporaryFile, unnamed or created exclusively, takes its bytes, mode and times
 * through the descriptor, and is then renamed over the target; an unnamed one must be given a name
 * first. Its descriptor holds an exclusive flock from creation until after the rename, and
 * removeUnlessHeld tries that same lock before it unlinks a file, so writer and cleanup keep clear
 * of each other. Failures travel as errno, which has to be read before another system call changes
 * it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "compile/platform/file_services.h"
#include "compile/platform/file_services_platform.h"
#include "compile/platform/unique_fd_posix.h"

namespace brassmill {
namespace {

// Repeats until nothing is left, since write may take only part: of 10 bytes with 4 accepted, the
// next round offers the remaining 6. An interrupted call is tried again, and an empty piece
// succeeds without a call.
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

// Permission bits a newly created file would get, so a replaced file looks like a written one.
mode_t newFileMode() {
    // The mask can be read only by setting one, so it is set to 0 and put straight back. With a
    // mask of 022 the result is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string reasonOf(int error) {
    return std::strerror(error);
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

// An I/O error and a used-up quota count here as well as a full disk.
bool isOutOfSpace(ErrorCode error) {
    return error == ENOSPC || error == EIO || error == EDQUOT;
}

ExistingFile existingFile(const std::string& path) {
    ExistingFile existing;
    struct stat info {};
    // stat follows symbolic links, so the type and mode bits are those of the file a link leads
    // to.
    existing.exists = !path.empty() && ::stat(path.c_str(), &info) == 0;
    if (!existing.exists) {
        return existing;
    }
    existing.regular = S_ISREG(info.st_mode);
    existing.attributes = info.st_mode & 07777;
    if (S_ISDIR(info.st_mode)) {
        // Set by hand because access may well grant write permission on a folder, while opening
        // one for writing fails with EISDIR.
        existing.refusal = EISDIR;
    } else if (::access(path.c_str(), W_OK) != 0) {
        existing.refusal = static_cast<ErrorCode>(errno);
    }
    return existing;
}

std::optional<FileWriteFailure> rewriteInPlace(const std::string& path,
                                               const FileContentSource& content,
                                               Durability durability) {
    // Opened without O_TRUNC: the old content is overwritten from the start and cut to length only
    // at the end. O_NONBLOCK keeps the open from waiting for a pipe's reader.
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
    // The order matters: all pieces are written, then the old tail is cut off, then the result is
    // flushed if asked. Writing 60 bytes over a 100-byte file leaves size at 60, and ftruncate
    // drops the last 40. From here on a failure counts as stopped short, as the file could be
    // opened.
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
    // One fstat on the open descriptor supplies type, size and times together, so they describe
    // the very file that is read even if the path is replaced meanwhile.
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

// Compares down to the nanosecond, so two writes within one second can still differ.
bool SourceFile::sameStampAs(const SourceFile& other) const {
    const struct timespec& mine = state_->info.st_mtim;
    const struct timespec& theirs = other.state_->info.st_mtim;
    return mine.tv_sec == theirs.tv_sec && mine.tv_nsec == theirs.tv_nsec;
}

bool isAlreadyThere(ErrorCode error) {
    return error == EEXIST;
}

std::uint64_t processId() {
    return static_cast<std::uint64_t>(::getpid());
}

struct TemporaryFile::State {
    // Empty means the destructor has nothing to unlink.
    std::string path;  // the name while it has one and is ours to remove
    UniqueFd fd;
    bool unnamed = false;
};

TemporaryFile::TemporaryFile() : state_(std::make_unique<State>()) {}

TemporaryFile::~TemporaryFile() {
    if (!state_->path.empty()) {
        // unlink may change errno, and the caller may still want the error of the step that failed
        // before. The descriptor closes only after this body, so the lock is still held during the
        // removal.
        const int error = errno;
        ::unlink(state_->path.c_str());
        errno = error;
    }
}

namespace {

// Held until the rename, named or not yet, so a cleanup by another process never takes it for
// left behind.
void holdAgainstCleanup(const UniqueFd& fd) {
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
}

}  // namespace

// Naming it later takes linkat through /proc, which a system without /proc lacks.
bool TemporaryFile::createUnnamed([[maybe_unused]] const std::string& folder) {
#ifdef O_TMPFILE
    state_->fd.reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    // Checked up front, because nameAs links through this folder; without it the bytes would be
    // written to a file that could never get a name.
    if (state_->fd && ::access("/proc/self/fd", X_OK) == 0) {
        state_->unnamed = true;
        holdAgainstCleanup(state_->fd);
        return true;
    }
    state_->fd.reset();
#endif
    return false;
}

ErrorCode TemporaryFile::createNew(const std::string& path) {
    // O_EXCL makes a taken name fail with EEXIST, which isAlreadyThere recognises, rather than
    // open another's file. Mode 0600 keeps the content private until keepAttributes or stampLike
    // sets the final bits.
    state_->fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!state_->fd) {
        return static_cast<ErrorCode>(errno);
    }
    state_->path = path;
    holdAgainstCleanup(state_->fd);
    return 0;
}

bool TemporaryFile::named() const {
    return !state_->unnamed;
}

ErrorCode TemporaryFile::nameAs(const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(state_->fd.get());
    // The /proc entry is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open
    // file behind it. On failure the state is unchanged, and another name can be tried.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        return static_cast<ErrorCode>(errno);
    }
    state_->path = path;
    state_->unnamed = false;
    return 0;
}

bool TemporaryFile::write(std::string_view piece) {
    return writeAll(state_->fd.get(), piece);
}

// fchmod ignores the umask, so newFileMode has to apply it for a file made anew.
void TemporaryFile::keepAttributes(std::optional<std::uint32_t> kept) {
    ::fchmod(state_->fd.get(), kept ? static_cast<mode_t>(*kept) : newFileMode());
}

// The copy keeps the source's permission bits and its times.
bool TemporaryFile::stampLike(const SourceFile& source) {
    // Call this after the last write, since a later write would move the modification time again.
    const struct stat& info = source.state_->info;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::fchmod(state_->fd.get(), info.st_mode & 07777);
    return ::futimens(state_->fd.get(), times) == 0;
}

bool TemporaryFile::flush() {
    return ::fdatasync(state_->fd.get()) == 0;
}

// Closed only after the rename: the lock it holds keeps other processes' cleanups off it.
bool TemporaryFile::moveOver(const std::string& target) {
    if (::rename(state_->path.c_str(), target.c_str()) != 0) {
        return false;
    }
    // The temporary name no longer exists after the rename; clearing it keeps the destructor from
    // unlinking whatever may take that name later.
    state_->path.clear();
    return state_->fd.close();
}

// The folder must end with a slash, because each name is appended to it directly. lstat does not
// follow links, so a link with a matching name is left out. The age is the clock at the start of
// the listing minus the last write: 1000 - 400 gives 600 seconds, and a time in the future gives a
// negative age.
std::vector<FoundFile> filesNamedLike(const std::string& folder, std::string_view prefix,
                                      std::string_view suffix) {
    std::vector<FoundFile> found;
    DIR* const listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return found;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        struct stat info {};
        if (name.starts_with(prefix) && name.ends_with(suffix) &&
            ::lstat((folder + entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            found.push_back({std::string(name), std::chrono::seconds(now - info.st_mtime)});
        }
    }
    ::closedir(listing);
    return found;
}

// A writer holds a lock on its temporary file: one that can be locked is held by nobody.
bool removeUnlessHeld(const std::string& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    // The checks run left to right and stop at the first failure, so unlink is reached only with
    // the lock in hand. flock belongs to the open file, not the process, so a writer within this
    // same process is respected too.
    return file && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0;
}

struct LockFile::State {
    UniqueFd fd;
};

LockFile::LockFile() : state_(std::make_unique<State>()) {}

// Closing the descriptor lets the lock go.
LockFile::~LockFile() = default;

bool LockFile::openOrMake(const std::string& path) {
    state_->fd.reset(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, newFileMode()));
    return static_cast<bool>(state_->fd);
}

bool LockFile::openToRead(const std::string& path) {
    state_->fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return static_cast<bool>(state_->fd);
}

// A signal can end the wait early with EINTR; the loop then goes back to waiting.
bool LockFile::lock() {
    while (::flock(state_->fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

LockAttempt LockFile::tryLock() {
    if (::flock(state_->fd.get(), LOCK_EX | LOCK_NB) == 0) {
        return LockAttempt::Taken;
    }
    // An interrupted try counts as Busy, so the caller may try again instead of giving up on the
    // lock.
    return errno == EWOULDBLOCK || errno == EINTR ? LockAttempt::Busy : LockAttempt::Failed;
}

void LockFile::close() {
    state_->fd.reset();
}

}  // namespace file_platform

// Makes only the last folder of the path: a missing parent gives false, and so does a folder that
// is already there.
bool createFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

}  // namespace brassmill
