#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "compile/files/include_scan.h"

namespace brassmill {

// What include scans learnt of the files they read, by path, so that a batch or a watch reads
// and scans each include file once, not once for every plugin that includes it. A file is taken
// from memory only while the system shows it as it was when it was read (the same file, size,
// last-write and change times, to the system's full precision), and only once it had been left
// alone for a few seconds before that read: a file written again within the step of the
// system's clock could otherwise look unchanged. Likewise where no file stands, by the folder's
// time. Safe to use from several threads.
class IncludeFileCache {
public:
    // What the scan takes from the file; nothing when it cannot be read.
    std::shared_ptr<const ScannedFile> scan(const std::string& path);
    // As above, with the file's version as fileVersion gave it just before (by fileAt).
    std::shared_ptr<const ScannedFile> scan(const std::string& path,
                                            const std::optional<std::string>& version);

    // The last-write times of folders as one scan saw them, so that a scan looks at each once.
    using FolderTimes =
        std::unordered_map<std::string, std::optional<std::filesystem::file_time_type>>;

    // The file's version, as fileVersion gives it, when a file stands at the path (as fileExists
    // says); nothing else. That nothing at all (not even a link) stands there is kept while its
    // folder's last-write time, as `folders` holds it for this scan, is what it was then and the
    // folder had been left alone for a few seconds: a name is only made or removed in a folder by
    // a write to the folder.
    std::optional<std::string> fileAt(const std::string& path, FolderTimes& folders);

    // How many times a file was read from the disk rather than taken from memory.
    std::size_t filesRead() const;

    // The one the compiles of this process share.
    static IncludeFileCache& shared();

private:
    struct Kept {
        std::string version;  // as fileVersion gave it before the read
        std::shared_ptr<const ScannedFile> file;
    };

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Kept> files_;
    // Paths where nothing stood, with their folder's last-write time then.
    std::unordered_map<std::string, std::filesystem::file_time_type> absent_;
    std::size_t filesRead_ = 0;
};

}  // namespace brassmill
