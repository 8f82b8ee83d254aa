#include "compile/include_file_cache.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "compile/platform/file_services.h"
#include "compile/source_digest.h"
#include "compile/utf8_path.h"

namespace brassmill {
namespace {

// Longer than the coarsest step of a file time (FAT's two seconds) and a clock tick on top: a
// file last written this recently may be written again without its times moving.
constexpr std::chrono::seconds kSettled{3};
// More files than any set of plugins includes; past it what is kept is let go, to bound memory.
constexpr std::size_t kMostKept = 20000;

// True when the file's last write lies far enough in the past that another write would show.
bool settled(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(pathFromUtf8(path), error);
    return !error && written <= std::filesystem::file_time_type::clock::now() - kSettled;
}

}  // namespace

std::shared_ptr<const ScannedFile> IncludeFileCache::scan(const std::string& path) {
    // Taken before the read: a write after it changes the version, so nothing older is kept.
    const std::optional<std::string> version = fileVersion(path);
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
    const bool keep = version && settled(path);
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

std::size_t IncludeFileCache::filesRead() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return filesRead_;
}

IncludeFileCache& IncludeFileCache::shared() {
    static IncludeFileCache cache;
    return cache;
}

}  // namespace brassmill
