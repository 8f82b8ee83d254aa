#include "compile/files/include_file_cache.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "compile/files/source_digest.h"
#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"
#include "compile/text/utf8_path.h"

namespace brassmill {
namespace {

// Longer than the coarsest step of a file time (FAT's two seconds) and a clock tick on top: a
// file last written this recently may be written again without its times moving.
constexpr std::chrono::seconds kSettled{3};
// More files than any set of plugins includes; past it what is kept is let go, to bound memory.
constexpr std::size_t kMostKept = 20000;

using FileTime = std::filesystem::file_time_type;

// True when a last write at that time lies far enough in the past that another would show.
bool settled(FileTime written) {
    return written <= FileTime::clock::now() - kSettled;
}

std::optional<FileTime> lastWriteTime(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(pathFromUtf8(path), error);
    return error ? std::nullopt : std::optional<FileTime>(written);
}

}  // namespace

std::shared_ptr<const ScannedFile> IncludeFileCache::scan(const std::string& path) {
    // Taken before the read: a write after it changes the version, so nothing older is kept.
    return scan(path, fileVersion(path));
}

std::shared_ptr<const ScannedFile> IncludeFileCache::scan(
    const std::string& path, const std::optional<std::string>& version) {
    if (version) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto kept = files_.find(path);
        if (kept != files_.end() && kept->second.version == *version) {
            return kept->second.file;
        }
    }
    const std::optional<std::string> bytes = readFileIfPossible(path);
    if (!bytes) {
        return nullptr;
    }
    auto file = std::make_shared<ScannedFile>();
    file->contentHash = xxHash64(*bytes);
    file->directives = includeDirectives(*bytes);
    const std::optional<FileTime> written = lastWriteTime(path);
    const bool keep = version && written && settled(*written);
    const std::lock_guard<std::mutex> lock(mutex_);
    ++filesRead_;
    if (keep) {
        if (files_.size() >= kMostKept) {
            files_.clear();
        }
        files_[path] = {*version, file};
    } else {
        files_.erase(path);
    }
    return file;
}

std::optional<std::string> IncludeFileCache::fileAt(const std::string& path, FolderTimes& folders) {
    const auto [at, added] = folders.try_emplace(folderOfPath(path));
    if (added) {
        at->second = folderWriteTime(at->first);
    }
    const std::optional<FileTime>& folderTime = at->second;
    if (folderTime) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto kept = absent_.find(path);
        if (kept != absent_.end() && kept->second == *folderTime) {
            return std::nullopt;
        }
    }
    // One look tells both that a file stands there and which version: the scan takes it over.
    if (std::optional<std::string> version = fileVersion(path)) {
        return version;
    }
    // A link to nowhere, a folder of the name: these may turn into a file unseen by the folder.
    std::error_code error;
    const bool nothing = std::filesystem::symlink_status(pathFromUtf8(path), error).type() ==
                         std::filesystem::file_type::not_found;
    if (nothing && folderTime && settled(*folderTime)) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (absent_.size() >= kMostKept) {
            absent_.clear();
        }
        absent_[path] = *folderTime;
    }
    return std::nullopt;
}

std::size_t IncludeFileCache::filesRead() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return filesRead_;
}

IncludeFileCache& IncludeFileCache::shared() {
    static IncludeFileCache cache;
    return cache;
}

}  // namespace brassmill
