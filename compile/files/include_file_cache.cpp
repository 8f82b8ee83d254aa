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

std::shared_ptr<const ScannedFile> IncludeFileCache::scan(const std::string& path,
                                                          const std::optional<FileSeen>& seen) {
    if (seen && seen->known) {
        return seen->known;
    }
    if (seen) {
        const std::unique_lock lock(mutex_);
        const auto kept = files_.find(path);
        if (kept != files_.end() && kept->second.seen.version == seen->version) {
            // The marks made before this look hold for what was read before it, too.
            kept->second.seen = *seen;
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
    const bool keep = seen && written && settled(*written);
    const std::unique_lock lock(mutex_);
    ++filesRead_;
    if (keep) {
        if (files_.size() >= kMostKept) {
            files_.clear();
        }
        files_[path] = {*seen, file};
    } else {
        files_.erase(path);
    }
    return file;
}

const IncludeFileCache::FolderLook& IncludeFileCache::lookAtFolder(const std::string& folder,
                                                                   Lookups& lookups) {
    const auto [at, added] = lookups.folders.try_emplace(folder);
    FolderLook& look = at->second;
    if (!added) {
        return look;
    }
    std::optional<ChangeNotices::Mark> mark;
    {
        const std::shared_lock lock(mutex_);
        const auto marked = folderMarks_.find(folder);
        if (marked != folderMarks_.end()) {
            mark = marked->second;
        }
    }
    if (mark) {
        if (!lookups.told) {
            notices_.takeNotices();
            lookups.told = notices_.told();
        }
        // A folder above may have been moved or replaced untold: one look at the folder.
        if (notices_.unchanged(*mark) && notices_.stillAt(*mark, folder)) {
            look = {std::nullopt, mark, true};
            return look;
        }
    }
    // Marked before the look, so that whatever changes after it is told.
    look.mark = followChanges_.load() ? notices_.followFolder(folder) : std::nullopt;
    look.written = folderWriteTime(folder);
    lookups.allKnown = false;
    const std::unique_lock lock(mutex_);
    if (look.mark) {
        folderMarks_.insert_or_assign(folder, *look.mark);
    } else {
        folderMarks_.erase(folder);
    }
    return look;
}

std::optional<IncludeFileCache::FileSeen> IncludeFileCache::keptFileAt(const std::string& path,
                                                                       const FolderLook& folder) {
    const std::shared_lock lock(mutex_);
    const auto kept = files_.find(path);
    if (kept != files_.end() && kept->second.seen.folder == folder.mark && kept->second.seen.file &&
        notices_.unchanged(*kept->second.seen.file)) {
        return FileSeen{{}, kept->second.file, kept->second.seen.file, folder.mark};
    }
    return std::nullopt;
}

std::optional<IncludeFileCache::FileSeen> IncludeFileCache::fileAt(const std::string& path,
                                                                   Lookups& lookups) {
    const FolderLook& folder = lookAtFolder(folderOfPath(path), lookups);
    if (folder.unchanged) {
        if (std::optional<FileSeen> kept = keptFileAt(path, folder)) {
            return kept;
        }
    }
    {
        const std::shared_lock lock(mutex_);
        const auto absent = absent_.find(path);
        // Once told of, a folder's own notices decide: a time can be set back.
        if (absent != absent_.end() &&
            (absent->second.folder
                 ? folder.unchanged && absent->second.folder == folder.mark
                 : folder.written && absent->second.folderWritten == folder.written)) {
            lookups.allKnown = lookups.allKnown && folder.unchanged;
            return std::nullopt;
        }
    }
    lookups.allKnown = false;
    // One look tells both that a file stands there and which version: the scan takes it over.
    // The file's mark comes first, so that whatever changes after the look is told.
    std::optional<ChangeNotices::Mark> fileMark =
        folder.mark ? notices_.followFile(path) : std::nullopt;
    if (std::optional<std::string> version = fileVersion(path)) {
        return FileSeen{std::move(*version), nullptr, fileMark, folder.mark};
    }
    // A link to nowhere, a folder of the name: these may turn into a file unseen by the folder.
    std::error_code error;
    const bool nothing = std::filesystem::symlink_status(pathFromUtf8(path), error).type() ==
                         std::filesystem::file_type::not_found;
    const bool toldOfChange = folder.mark.has_value();
    const bool settledFolder = folder.written && settled(*folder.written);
    if (nothing && (toldOfChange || settledFolder)) {
        const std::unique_lock lock(mutex_);
        if (absent_.size() >= kMostKept) {
            absent_.clear();
        }
        absent_[path] = {settledFolder ? folder.written : std::nullopt, folder.mark};
    }
    return std::nullopt;
}

std::shared_ptr<const IncludeFileCache::Closure> IncludeFileCache::closure(const std::string& key,
                                                                           Lookups& lookups) {
    std::shared_ptr<const Closure> kept;
    {
        const std::shared_lock lock(mutex_);
        const auto found = closures_.find(key);
        if (found == closures_.end()) {
            return nullptr;
        }
        kept = found->second;
    }
    for (const std::string& folder : kept->folders) {
        if (!lookAtFolder(folder, lookups).unchanged) {
            return nullptr;
        }
    }
    return lookups.told == kept->told ? kept : nullptr;
}

void IncludeFileCache::keepClosure(const std::string& key, Closure closure) {
    const std::unique_lock lock(mutex_);
    if (closures_.size() >= kMostKept) {
        closures_.clear();
    }
    closures_.insert_or_assign(key, std::make_shared<const Closure>(std::move(closure)));
}

std::size_t IncludeFileCache::filesRead() const {
    const std::unique_lock lock(mutex_);
    return filesRead_;
}

IncludeFileCache& IncludeFileCache::shared() {
    static IncludeFileCache cache(false);
    return cache;
}

}  // namespace brassmill
