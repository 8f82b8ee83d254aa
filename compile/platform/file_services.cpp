// What the file services do alike on every platform, on top of the platform's own.
#include "compile/platform/file_services.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "compile/user_error.h"

namespace brassmill {
namespace {

constexpr std::string_view kTemporaryPrefix = ".brassmill-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kUniqueDigits = 16;
constexpr std::size_t kCheckDigits = 8;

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

}  // namespace brassmill
