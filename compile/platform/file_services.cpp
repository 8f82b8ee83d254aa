// What the file services do alike on every platform, on top of the platform's own.
#include "compile/platform/file_services.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "compile/platform/file_services_platform.h"
#include "compile/platform/system_services.h"
#include "compile/user_error.h"

namespace brassmill {
namespace {

constexpr std::string_view kTemporaryPrefix = ".brassmill-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kUniqueDigits = 16;
constexpr std::size_t kCheckDigits = 8;
// What is read or compared of a file at a time.
constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;

// The check of a temporary file's name: the unique part well mixed with a key of ours, so that
// no simple name (a word, a count, a date) carries it.
std::uint32_t temporaryNameCheck(std::uint64_t unique) {
    std::uint64_t mixed = unique ^ 0x42726173736D696Cull;  // "Brassmil"
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((mixed ^ (mixed >> 31)) >> 32);
}

void appendHex(std::string& text, std::uint64_t value, std::size_t digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = digits; i-- > 0;) {
        text += kDigits[(value >> (i * 4)) & 0xF];
    }
}

// The value of lowercase hex digits; nothing when any character is not one.
std::optional<std::uint64_t> hexValue(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c >= '0' && c <= '9') {
            value = value * 16 + static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value = value * 16 + static_cast<std::uint64_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

using file_platform::errorText;
using file_platform::lastError;

enum class PiecesEnd { Done, ReadFailed, WriteFailed };

// Hands the rest of the source to the writer piece by piece; the system's last error tells why
// it did not come to the end.
template <typename Writer>
PiecesEnd readPieces(file_platform::SourceFile& source, const Writer& write) {
    std::array<char, kPieceBytes> buffer;
    for (;;) {
        const auto got = source.read(buffer.data(), buffer.size());
        if (!got) {
            return PiecesEnd::ReadFailed;
        }
        if (*got == 0) {
            return PiecesEnd::Done;
        }
        if (!write(std::string_view(buffer.data(), *got))) {
            return PiecesEnd::WriteFailed;
        }
    }
}

// A temporary file is only taken for left behind once it has not been written for this long, so
// one that another process has just made, and not yet holds, is safe.
constexpr std::chrono::seconds kStaleAfter(10);
// Names are drawn afresh this often before a folder counts as refusing new files.
constexpr int kNameTries = 100;

// A number for a temporary name: names differ by process, time and a counter, so a clash is rare
// and only costs a retry.
std::uint64_t uniqueNumber() {
    static std::atomic<std::uint64_t> counter{0};
    const auto now = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return (file_platform::processId() << 32) ^ now ^ (++counter * 0x9E3779B97F4A7C15ull);
}

// Hands fresh temporary names in the folder to the step (an exclusive create, a link) until one
// is not taken yet: 0, or the step's last error.
template <typename Step>
file_platform::ErrorCode takeFreshName(const std::string& folder, const Step& step) {
    file_platform::ErrorCode error = 0;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        error = step(folder + temporaryFileName(uniqueNumber()));
        if (error == 0 || !file_platform::isAlreadyThere(error)) {
            break;
        }
    }
    return error;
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
    if (!first && now - last->second < kStaleAfter) {
        return false;
    }
    last->second = now;
    return true;
}

// Every writer holds its temporary file until it is moved over the target, so one that nobody
// holds, and that is no longer being made, was left by a process that was killed.
void removeLeftBehindFiles(const std::string& folder) {
    for (const file_platform::FoundFile& found :
         file_platform::filesNamedLike(folder, kTemporaryPrefix, kTemporarySuffix)) {
        if (isTemporaryFileName(found.name) && found.sinceWritten >= kStaleAfter) {
            file_platform::removeUnlessHeld(folder + found.name);
        }
    }
}

}  // namespace

std::string temporaryFileName(std::uint64_t unique) {
    std::string name(kTemporaryPrefix);
    appendHex(name, unique, kUniqueDigits);
    appendHex(name, temporaryNameCheck(unique), kCheckDigits);
    return name.append(kTemporarySuffix);
}

bool isTemporaryFileName(std::string_view name) {
    if (name.size() !=
            kTemporaryPrefix.size() + kUniqueDigits + kCheckDigits + kTemporarySuffix.size() ||
        !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
        return false;
    }
    name.remove_prefix(kTemporaryPrefix.size());
    const auto unique = hexValue(name.substr(0, kUniqueDigits));
    const auto check = hexValue(name.substr(kUniqueDigits, kCheckDigits));
    return unique && check && *check == temporaryNameCheck(*unique);
}

namespace file_platform {

struct ReplacementFile::State {
    std::string folder;
    TemporaryFile file;
    ErrorCode error = 0;
};

ReplacementFile::ReplacementFile(const std::string& target) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.folder = folderOfPath(target);
    if (timeToLookThrough(s.folder)) {
        removeLeftBehindFiles(s.folder);
    }
    if (!s.file.createUnnamed(s.folder)) {
        s.error = takeFreshName(s.folder,
                                [&s](const std::string& path) { return s.file.createNew(path); });
    }
}

ReplacementFile::~ReplacementFile() = default;

ErrorCode ReplacementFile::error() const {
    return state_->error;
}

bool ReplacementFile::write(std::string_view piece) {
    return state_->file.write(piece);
}

void ReplacementFile::keepAttributes(std::optional<std::uint32_t> kept) {
    state_->file.keepAttributes(kept);
}

bool ReplacementFile::stampLike(const SourceFile& source) {
    return state_->file.stampLike(source);
}

// An unnamed file gets its name only now, once it is complete.
bool ReplacementFile::commitTo(const std::string& target, Durability durability) {
    State& s = *state_;
    if (durability == Durability::OnDisk && !s.file.flush()) {
        return false;
    }
    const auto giveName = [&s](const std::string& path) { return s.file.nameAs(path); };
    if (!s.file.named() && takeFreshName(s.folder, giveName) != 0) {
        return false;
    }
    return s.file.moveOver(target);
}

}  // namespace file_platform

std::optional<FileWriteFailure> replaceFileWhole(const std::string& path,
                                                 const FileContentSource& content,
                                                 Durability durability) {
    const std::string target = file_platform::linkTarget(absolutePath(path));
    const file_platform::ExistingFile existing = file_platform::existingFile(target);
    // A folder, or a file the user made read-only, stays as it is, as it would when opened for
    // writing.
    if (existing.refusal != 0) {
        return FileWriteFailure{false, errorText(existing.refusal)};
    }
    file_platform::ReplacementFile replacement(target);
    if (const auto error = replacement.error(); error != 0) {
        if (existing.regular && file_platform::forbidsNewFiles(error)) {
            return file_platform::rewriteInPlace(target, content, durability);
        }
        return FileWriteFailure{false, errorText(error)};
    }
    if (!content([&replacement](std::string_view piece) { return replacement.write(piece); })) {
        return FileWriteFailure{true, errorText(lastError())};
    }
    // A replaced file keeps its mode or attributes, as one written in place would.
    replacement.keepAttributes(existing.exists ? std::optional(existing.attributes) : std::nullopt);
    if (!replacement.commitTo(target, durability)) {
        const auto error = lastError();
        return FileWriteFailure{file_platform::isOutOfSpace(error), errorText(error)};
    }
    return std::nullopt;
}

namespace {

FileCopyFailure copyFailure(bool reading, file_platform::ErrorCode error) {
    return FileCopyFailure{reading, errorText(error)};
}

// Copied by hand rather than by the system's copy, so that a failure tells which side it was on;
// `fill` writes the copy (PiecesEnd) to a file beside the target, which is moved over the target
// with the source's last-write time only once it is whole, as a file copy on Windows keeps it.
template <typename Fill>
std::optional<FileCopyFailure> copyBeside(const file_platform::SourceFile& source,
                                          const std::string& to, Durability durability,
                                          const Fill& fill) {
    const std::string target = file_platform::linkTarget(absolutePath(to));
    file_platform::ReplacementFile replacement(target);
    if (replacement.error() != 0) {
        return copyFailure(false, replacement.error());
    }
    switch (fill(replacement)) {
        case PiecesEnd::ReadFailed:
            return copyFailure(true, lastError());
        case PiecesEnd::WriteFailed:
            return copyFailure(false, lastError());
        case PiecesEnd::Done:
            break;
    }
    if (!replacement.stampLike(source) || !replacement.commitTo(target, durability)) {
        return copyFailure(false, lastError());
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileCopyFailure> copyFileReplacing(const std::string& from, const std::string& to,
                                                 Durability durability) {
    // Opened first: when the source is no regular file that can be read, the target stays.
    file_platform::SourceFile source(from);
    if (source.error() != 0) {
        return copyFailure(true, source.error());
    }
    if (!source.takeStamp()) {
        return copyFailure(true, lastError());
    }
    return copyBeside(source, to, durability, [&source](file_platform::ReplacementFile& copy) {
        return readPieces(source, [&copy](std::string_view piece) { return copy.write(piece); });
    });
}

FileSnapshot::FileSnapshot(const std::string& path)
    : source_(std::make_unique<file_platform::SourceFile>(path)) {
    file_platform::ErrorCode error = source_->error();
    if (error == 0 &&
        (!source_->takeStamp() || readPieces(*source_, [this](std::string_view piece) {
                                      bytes_.append(piece);
                                      return true;
                                  }) != PiecesEnd::Done)) {
        error = lastError();
    }
    if (error != 0) {
        failure_ = errorText(error);
        bytes_.clear();
    }
}

FileSnapshot::~FileSnapshot() = default;

std::optional<FileCopyFailure> copyFileReplacing(const FileSnapshot& from, const std::string& to,
                                                 Durability durability) {
    if (from.failure_) {
        return FileCopyFailure{true, *from.failure_};
    }
    return copyBeside(*from.source_, to, durability, [&from](file_platform::ReplacementFile& copy) {
        return copy.write(from.bytes_) ? PiecesEnd::Done : PiecesEnd::WriteFailed;
    });
}

namespace {

// True when the two opened files hold the same bytes, read from where they stand to their ends.
bool sameBytes(file_platform::SourceFile& a, file_platform::SourceFile& b) {
    if (a.size() != b.size()) {
        return false;
    }
    std::array<char, kPieceBytes> other;
    const auto sameAsOther = [&b, &other](std::string_view piece) {
        // b is read to the length of a's piece, however its own reads fall.
        for (std::size_t offset = 0; offset < piece.size();) {
            const auto got = b.read(other.data(), std::min(other.size(), piece.size() - offset));
            if (!got || *got == 0 ||
                piece.substr(offset, *got) != std::string_view(other.data(), *got)) {
                return false;
            }
            offset += *got;
        }
        return true;
    };
    if (readPieces(a, sameAsOther) != PiecesEnd::Done) {
        return false;
    }
    // Both at their end: neither grew past the other while they were read.
    return b.read(other.data(), other.size()) == std::optional<std::size_t>(0);
}

}  // namespace

std::optional<std::string> whyNoFileCanBeMadeIn(const std::string& folder) {
    // A replacement made for a file in the folder, and never committed, is the truest test: it
    // meets whatever a real write would (a missing folder, a read-only one, a full quota of names).
    file_platform::ReplacementFile probe(absolutePath(folder + kPathDelimiter + "probe"));
    if (const auto error = probe.error(); error != 0) {
        return errorText(error);
    }
    return std::nullopt;
}

bool copyIsCurrent(const std::string& from, const std::string& copy) {
    file_platform::SourceFile source(from);
    file_platform::SourceFile existing(copy);
    return source.error() == 0 && existing.error() == 0 && source.takeStamp() &&
           existing.takeStamp() && source.sameStampAs(existing) && sameBytes(source, existing);
}

FileContent readFileUpTo(const std::string& path, std::size_t limit) {
    FileContent content;
    file_platform::SourceFile file(path);
    if (const auto error = file.error(); error != 0) {
        if (!file_platform::isMissing(error)) {
            content.status = FileContent::Status::Failed;
            content.reason = errorText(error);
        }
        return content;
    }
    // One allocation for a file as large as it is now.
    content.bytes.reserve(std::min(static_cast<std::size_t>(file.size()), limit));
    // The writer's refusal at the limit ends the reading there, and is no failure.
    if (readPieces(file, [&content, limit](std::string_view piece) {
            content.bytes.append(piece.substr(0, limit - content.bytes.size()));
            return content.bytes.size() < limit;
        }) == PiecesEnd::ReadFailed) {
        content.status = FileContent::Status::Failed;
        content.reason = errorText(lastError());
        content.bytes.clear();
        return content;
    }
    content.status = FileContent::Status::Read;
    return content;
}

bool readFileInPieces(const std::string& path,
                      const std::function<bool(std::string_view piece)>& take) {
    file_platform::SourceFile file(path);
    return file.error() == 0 && readPieces(file, take) != PiecesEnd::ReadFailed;
}

FileContent readWholeFile(const std::string& path) {
    return readFileUpTo(path, std::numeric_limits<std::size_t>::max());
}

std::optional<FileWriteFailure> replaceFileWhole(const std::string& path, std::string_view bytes,
                                                 Durability durability) {
    return replaceFileWhole(
        path, [bytes](const FilePieceWriter& write) { return write(bytes); }, durability);
}

void writeFileWhole(const std::string& path, std::string_view bytes) {
    writeFileWhole(path, [bytes](const FilePieceWriter& write) { return write(bytes); });
}

void writeFileWhole(const std::string& path, const FileContentSource& content) {
    if (const auto failure = replaceFileWhole(path, content)) {
        if (failure->stoppedShort) {
            throw UserError("Stream write error");
        }
        throw UserError("Cannot create file \"" + absolutePath(path) + "\". " + failure->reason);
    }
}

struct FileLock::Handle {
    file_platform::LockFile file;
    bool held = false;
    bool stopped = false;
};

FileLock::FileLock(const std::string& path, const LockWaiting& waiting)
    : handle_(std::make_unique<Handle>()) {
    using file_platform::LockWaitEnd;
    // Beside the file a link leads to: program folders that share a record file through links
    // must take one lock.
    const std::string lockPath = file_platform::linkTarget(absolutePath(path)) + ".lock";
    file_platform::LockFile& file = handle_->file;
    // One that others may only read still serves: the lock is taken on the handle.
    if (!file.openOrMake(lockPath) && !file.openToRead(lockPath)) {
        return;
    }
    if (!waiting.stopRequested && !waiting.waitingLong) {
        handle_->held = file.lock();
    } else {
        const LockWaitEnd end =
            file_platform::waitForLock([&file] { return file.tryLock(); }, waiting);
        handle_->held = end == LockWaitEnd::Taken;
        handle_->stopped = end == LockWaitEnd::Stopped;
    }
    if (!handle_->held) {
        file.close();
    }
}

FileLock::~FileLock() = default;

bool FileLock::held() const {
    return handle_->held;
}

bool FileLock::stopped() const {
    return handle_->stopped;
}

namespace file_platform {

LockWaitEnd waitForLock(const std::function<LockAttempt()>& attempt, const LockWaiting& waiting) {
    using Clock = std::chrono::steady_clock;
    // A store holds the lock for a few milliseconds: the first tries come soon after.
    constexpr std::chrono::milliseconds kFirstPause(1);
    constexpr std::chrono::milliseconds kLongestPause(10);
    constexpr std::chrono::seconds kLongWait(1);
    const Clock::time_point start = Clock::now();
    bool told = false;
    for (auto pause = kFirstPause;; pause = std::min(pause * 2, kLongestPause)) {
        switch (attempt()) {
            case LockAttempt::Taken:
                return LockWaitEnd::Taken;
            case LockAttempt::Failed:
                return LockWaitEnd::Failed;
            case LockAttempt::Busy:
                break;
        }
        if (waiting.stopRequested && waiting.stopRequested()) {
            return LockWaitEnd::Stopped;
        }
        if (!told && waiting.waitingLong && Clock::now() - start >= kLongWait) {
            told = true;
            waiting.waitingLong();
        }
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace file_platform

}  // namespace brassmill
