#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The file system as the compile commands need it. Paths are UTF-8.
namespace brassmill {

// True when a file (not a folder) stands at the path.
bool fileExists(const std::string& path);

// When the system will not look at the path at all, as it is longer than it takes, its reason
// in words; else nothing, whatever stands there.
std::optional<std::string> pathTooLongReason(const std::string& path);

enum class FileKind {
    Missing,
    Regular,
    Folder,
    Other,  // a pipe, a device, a socket: reading it may never end
};

// What stands at the path, symbolic links followed. Never waits on what it finds.
FileKind fileKind(const std::string& path);

// True when a folder stands at the path.
bool folderExists(const std::string& path);

// The names of the regular files in the folder, symbolic links followed, in no set order;
// nothing when the folder cannot be read.
std::optional<std::vector<std::string>> regularFilesIn(const std::string& folder);

// Creates one folder; false when it could not be made (the caller decides whether that matters).
bool createFolder(const std::string& path);

// The file-modification stamp of the file at the path (MS-DOS date and time of its last write,
// local time); -1 for no file, a folder, or a time outside 1980..2107.
std::int32_t fileModificationStamp(const std::string& path);

// A value that changes whenever the file at the path is written; nothing when no file is there.
// Finer than the stamp, so "was it written during this run" can be told apart.
std::optional<std::string> fileVersion(const std::string& path);

// The last-write time of the folder at the path (with a closing delimiter or without), to the
// system's full precision: making, removing or renaming an entry in the folder moves it. Nothing
// when no folder stands there or its time cannot be told.
std::optional<std::filesystem::file_time_type> folderWriteTime(const std::string& folder);

// True when both paths name one and the same existing file.
bool sameFile(const std::string& first, const std::string& second);

// Why a copy was not made.
struct FileCopyFailure {
    bool reading = false;  // the source could not be opened or read; else the copy not written
    std::string reason;    // the system's own words
};

// Whether a write is to reach the disk before it counts as done, or may stay in the system's
// cache a while (a file whose loss in a power failure costs little).
enum class Durability { OnDisk, Cached };

// Replaces the file at `to` with a copy of the regular file at `from`, keeping its last-write
// time. The target is replaced whole or not at all, even when this process is killed meanwhile;
// a symbolic link stays and its target is replaced. The source is opened first: when it is no
// regular file that can be opened, nothing at `to` is touched. Cached by default: a source copy
// is made anew from the user's own file at every compile.
std::optional<FileCopyFailure> copyFileReplacing(const std::string& from, const std::string& to,
                                                 Durability durability = Durability::Cached);

namespace file_platform {
class SourceFile;
}

// A regular file's bytes as one read saw them, with its last-write time, so that what is checked
// of them and what a copy of them holds are the same bytes, whatever writes the file meanwhile.
class FileSnapshot {
public:
    // Reads the file whole through one handle. Anything but a regular file is not read.
    explicit FileSnapshot(const std::string& path);
    ~FileSnapshot();
    FileSnapshot(const FileSnapshot&) = delete;
    FileSnapshot& operator=(const FileSnapshot&) = delete;

    // Why the file could not be read, in the system's own words; nothing when it was read.
    const std::optional<std::string>& failure() const { return failure_; }
    const std::string& bytes() const { return bytes_; }

private:
    friend std::optional<FileCopyFailure> copyFileReplacing(const FileSnapshot& from,
                                                            const std::string& to,
                                                            Durability durability);
    std::unique_ptr<file_platform::SourceFile> source_;  // its stamp is the copy's
    std::string bytes_;
    std::optional<std::string> failure_;
};

// As copyFileReplacing, with the snapshot's bytes and last-write time: replaced whole or not at
// all, never written in place. A snapshot that failed writes nothing (a reading failure).
std::optional<FileCopyFailure> copyFileReplacing(const FileSnapshot& from, const std::string& to,
                                                 Durability durability);

// Why no file can be made in the folder (it is missing, is no folder, or refuses new files), in
// the system's own words; nothing when one can. The look leaves nothing in the folder, but
// removes our own temporary files that a killed process left there.
std::optional<std::string> whyNoFileCanBeMadeIn(const std::string& folder);

// True when the file at `copy` already is what copyFileReplacing would make of the regular file
// at `from`: the same bytes and the same last-write time. False when either cannot be read.
bool copyIsCurrent(const std::string& from, const std::string& copy);

// Why a whole-file write failed.
struct FileWriteFailure {
    bool stoppedShort = false;  // the file was there to write, but writing stopped (a full disk)
    std::string reason;         // the system's own words
};

// Replaces the file at the path whole with the bytes: a temporary file beside it, renamed over
// it, so a crash leaves the old file or the new one. A symbolic link stays and its target is
// replaced. Where no file can be made beside an existing writable file, that file is rewritten
// in place. Our own temporary files that a killed process left behind are removed.
std::optional<FileWriteFailure> replaceFileWhole(const std::string& path, std::string_view bytes,
                                                 Durability durability = Durability::OnDisk);

// The names of our temporary files: ".brassmill-", 16 hex digits that tell one from another, 8
// hex digits of a check worked out from those, ".tmp". A left-behind file is only ever taken for
// ours when its name passes the check, which no file named by hand passes but by a rare chance.
std::string temporaryFileName(std::uint64_t unique);
bool isTemporaryFileName(std::string_view name);

// Writes the next piece of a file's content; false when it could not be written.
using FilePieceWriter = std::function<bool(std::string_view piece)>;
// Makes a file's content piece by piece through the writer it is handed; false when a piece could
// not be written or the content could not be made (writing then stops short).
using FileContentSource = std::function<bool(const FilePieceWriter& write)>;

// As above, with content too long to be held in memory at once made piece by piece.
std::optional<FileWriteFailure> replaceFileWhole(const std::string& path,
                                                 const FileContentSource& content,
                                                 Durability durability = Durability::OnDisk);

// As replaceFileWhole; throws UserError "Cannot create file \"<full path>\". <reason>" when the
// file cannot be created, "Stream write error" when writing stops short.
void writeFileWhole(const std::string& path, std::string_view bytes);
void writeFileWhole(const std::string& path, const FileContentSource& content);

// A whole file as read, or what kept it from being read.
struct FileContent {
    enum class Status { Read, Missing, Failed } status = Status::Missing;
    std::string bytes;   // when Read
    std::string reason;  // when Failed: the system's own words
};

// Reads the file whole. Anything but a regular file (a folder, a pipe) is Failed, unread.
FileContent readWholeFile(const std::string& path);

// As readWholeFile, but no more than the first `limit` bytes.
FileContent readFileUpTo(const std::string& path, std::size_t limit);

// Hands the regular file's bytes to `take` piece by piece from its start, until its end or until
// `take` answers false, so a large file is never held whole. False when it cannot be opened or a
// read fails.
bool readFileInPieces(const std::string& path,
                      const std::function<bool(std::string_view piece)>& take);

// The whole content of a regular file; nothing when it cannot be read.
inline std::optional<std::string> readFileIfPossible(const std::string& path) {
    FileContent content = readWholeFile(path);
    if (content.status != FileContent::Status::Read) {
        return std::nullopt;
    }
    return std::move(content.bytes);
}

// What may give up a wait for a lock, and what is said when it lasts.
struct LockWaiting {
    // Asked now and then while another process holds the lock; true gives the wait up.
    std::function<bool()> stopRequested;
    // Called once, on the waiting thread, when the wait has lasted about a second.
    std::function<void()> waitingLong;
};

// An advisory lock on "<file>.lock", a lock file beside the file the path leads to (through any
// symbolic links, so that every path to one file takes one lock), held until this object goes;
// it waits while another process holds it. Where no lock file can be made or opened it holds
// nothing, and the caller goes on unserialised.
class FileLock {
public:
    explicit FileLock(const std::string& path, const LockWaiting& waiting = {});
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const;
    // True when a stop request gave the wait up: nothing is held, and the caller is to stop.
    bool stopped() const;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// The full path of a name relative to the current directory (a full path stays as it is).
std::string absolutePath(const std::string& path);

// The path as a program that takes its command line in the ANSI code page can open it: on
// Windows a path that code page cannot spell is given in its short (8.3) form, where the volume
// has one; any other path, and every path on POSIX, comes back as it is.
std::string pathForNarrowProgram(const std::string& path);

}  // namespace brassmill
