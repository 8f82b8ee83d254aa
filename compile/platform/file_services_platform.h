#pragma once

// The few steps of the file services that differ by system, under the policies that
// file_services.cpp keeps once for every platform: how a file is replaced whole, read whole and
// copied. Only the file services include this header.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    friend class ReplacementFile;
};

// A temporary file beside a target that is moved over the target, or removed if it never is.
// Our temporary files that a killed process left in the folder are removed on the way.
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

}  // namespace brassmill::file_platform
