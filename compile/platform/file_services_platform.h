#pragma once

// The few steps of the file services that differ by system, under the policies that
// file_services.cpp keeps once for every platform: how a file is replaced whole, read whole and
// copied, how temporary files are named and cleaned up, how a lock is waited for. Only the file
// services include this header.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/platform/file_services.h"

namespace brassmill::file_platform {

// A system error code: errno on POSIX, GetLastError()'s on Windows; 0 is no error.
using ErrorCode = unsigned long;

// The calling thread's last system error, taken right after the step that failed.
ErrorCode lastError();
// The system's own words for the error.
std::string errorText(ErrorCode error);
// Nothing stands at the path (or at a folder on the way).
bool isMissing(ErrorCode error);
// The folder lets no file be made in it.
bool forbidsNewFiles(ErrorCode error);
// The disk (or the user's share of it) is full: the file was there, writing stopped short.
bool isOutOfSpace(ErrorCode error);

// The file a chain of symbolic links at the full path ends at (the path itself when it is no
// link, or when the link cannot be followed); the target need not exist.
std::string linkTarget(const std::string& fullPath);

// What stands at a path that is about to be replaced.
struct ExistingFile {
    bool exists = false;
    bool regular = false;   // a file that could be rewritten in place
    ErrorCode refusal = 0;  // what opening it for writing would report: a folder, a read-only file
    std::uint32_t attributes = 0;  // what its replacement keeps: mode bits, file attributes
};
ExistingFile existingFile(const std::string& path);

// Rewrites the existing regular file through its own handle, for a folder where no other file
// can be made. Not atomic, so used only where nothing else can work.
std::optional<FileWriteFailure> rewriteInPlace(const std::string& path,
                                               const FileContentSource& content,
                                               Durability durability);

// A regular file opened to be read from start to end. Opening never waits: a pipe, a device or
// a folder is refused, not read.
class SourceFile {
public:
    explicit SourceFile(const std::string& path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // 0 when it is open; else why it is not.
    ErrorCode error() const;
    // Its size when it was opened (it may still grow while it is read).
    std::uint64_t size() const;
    // Reads the next piece into the buffer: how much, 0 at the end, nothing on a failure.
    std::optional<std::size_t> read(char* buffer, std::size_t capacity);
    // Takes what a copy of it keeps (its last-write time); false on a failure.
    bool takeStamp();
    // True when both stamps (each taken by takeStamp) hold the same last-write time.
    bool sameStampAs(const SourceFile& other) const;

    struct State;

private:
    std::unique_ptr<State> state_;
    friend class TemporaryFile;
};

// The temporary file that replaces a target: made beside it under a fresh name of ours, moved over
// the target, or removed if it never is. Our temporary files that a killed process left in the
// folder are removed on the way. Written once over the primitives below.
class ReplacementFile {
public:
    // The target is a full path, links already followed.
    explicit ReplacementFile(const std::string& target);
    // Removes the file unless it was committed, leaving the last error as it was.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // 0 when it was made; else why it could not be.
    ErrorCode error() const;
    bool write(std::string_view piece);
    // Gives it the attributes kept from the file it replaces, or those of a file made anew.
    void keepAttributes(std::optional<std::uint32_t> kept);
    // Gives it what the source's stamp holds (taken by SourceFile::takeStamp).
    bool stampLike(const SourceFile& source);
    // Moves it over the target, after flushing it to disk when asked.
    bool commitTo(const std::string& target, Durability durability);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The name of an exclusive create (or a link) was taken already.
bool isAlreadyThere(ErrorCode error);
// The running process's id: part of what tells one process's temporary names from another's.
std::uint64_t processId();

// A new file of ours, open for writing by its handle, that is either moved over a target or
// removed when it goes.
class TemporaryFile {
public:
    TemporaryFile();
    // Removes the file unless it was moved, leaving the last error as it was.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Where the system can, a file in the folder that has no name until it is given one, so a
    // process killed while writing it leaves nothing behind; false where it cannot.
    bool createUnnamed(const std::string& folder);
    // Makes a file at the path where none was: 0, or why not. Held until it is moved, so that no
    // other process takes it for left behind.
    ErrorCode createNew(const std::string& path);
    // False only for a file from createUnnamed that has no name yet.
    bool named() const;
    // Gives the unnamed file the path as its name: 0, or why not.
    ErrorCode nameAs(const std::string& path);

    bool write(std::string_view piece);
    // The kept attributes, or those a file made anew would get.
    void keepAttributes(std::optional<std::uint32_t> kept);
    bool stampLike(const SourceFile& source);
    // Flushes what was written to the disk.
    bool flush();
    // Moves the named file over the target (a full path); false with the last error set.
    bool moveOver(const std::string& target);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// A file in a folder whose name looks like one of our temporary files.
struct FoundFile {
    std::string name;
    std::chrono::seconds sinceWritten{0};  // how long ago it was last written
};
// The regular files (no links, no folders) in the folder whose names start with the prefix and
// end with the suffix, in no set order; nothing when the folder cannot be read.
std::vector<FoundFile> filesNamedLike(const std::string& folder, std::string_view prefix,
                                      std::string_view suffix);
// Removes the file at the path unless a writer still holds it; false when it stays.
bool removeUnlessHeld(const std::string& path);

// One try at a lock.
enum class LockAttempt { Taken, Busy, Failed };

// A lock file held open, on whose handle an advisory lock is taken; the lock goes with it.
class LockFile {
public:
    LockFile();
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opens the file at the path to read and write, made where it is not there; false on a
    // failure.
    bool openOrMake(const std::string& path);
    // Opens the existing file at the path only to read; false on a failure.
    bool openToRead(const std::string& path);
    // Waits until the lock is ours, woken by the system the moment it is free; false on a failure.
    bool lock();
    // One try at the lock, without waiting.
    LockAttempt tryLock();
    // Lets the lock go, and closes the file.
    void close();

    struct State;

private:
    std::unique_ptr<State> state_;
};

enum class LockWaitEnd { Taken, Failed, Stopped };
// Tries until the lock is taken or cannot be, or a stop request gives the wait up. The tries
// come closer together than a person notices, and far enough apart to cost nothing.
LockWaitEnd waitForLock(const std::function<LockAttempt()>& attempt, const LockWaiting& waiting);

}  // namespace brassmill::file_platform
