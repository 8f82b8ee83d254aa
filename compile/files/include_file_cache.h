#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compile/files/include_scan.h"
#include "compile/platform/change_notices.h"

namespace brassmill {

// What include scans learnt of the files they read, by path, so that a batch or a watch reads
// and scans each include file once, not once for every plugin that includes it. A file is taken
// from memory only while the system shows it as it was when it was read (the same file, size,
// last-write and change times, to the system's full precision), and only once it had been left
// alone for a few seconds before that read: a file written again within the step of the
// system's clock could otherwise look unchanged. Likewise where no file stands, by the folder's
// time. Where the system tells of every change to a folder and its files (ChangeNotices), a
// file or an absence is known without a look for as long as nothing is told of either, and the
// folder still stands at its path: one look at each folder for a plugin, not one at each file.
// Safe to use from several threads.
class IncludeFileCache {
public:
    // Without change notices every file and folder is looked at for each scan, as where the
    // system gives none.
    explicit IncludeFileCache(bool followChanges = true) : followChanges_(followChanges) {}

    // From now on, follows change notices (where the system gives them) for what it looks at.
    void followChanges() { followChanges_.store(true); }

    // A file as one look saw it: its version (as fileVersion gives it), and the marks of the
    // file and its folder, made before the look, where the system follows them.
    struct FileSeen {
        std::string version;  // empty where `known` is given
        // What the scan takes from the file, when known from memory without a look.
        std::shared_ptr<const ScannedFile> known;
        std::optional<ChangeNotices::Mark> file;
        std::optional<ChangeNotices::Mark> folder;
    };

    // What the scan takes from the file, seen just before (by fileAt, or by its version alone);
    // nothing when it cannot be read. Kept only when it was seen.
    std::shared_ptr<const ScannedFile> scan(const std::string& path,
                                            const std::optional<FileSeen>& seen);

    // A folder as one scan saw it, so that a scan looks at each folder once.
    struct FolderLook {
        std::optional<std::filesystem::file_time_type> written;  // its last-write time
        std::optional<ChangeNotices::Mark> mark;  // where followed, made before the look
        bool unchanged = false;  // nothing told of it since the mark, and still at its path
    };
    // What one scan looked at.
    struct Lookups {
        std::unordered_map<std::string, FolderLook> folders;  // by path
        std::optional<std::uint64_t> told;  // ChangeNotices::told() when the scan took notices
        bool allKnown = true;               // every file and absence known from memory, by notices
    };

    // The file that stands at the path (as fileExists says), as fileAt sees it; nothing else.
    // That nothing at all (not even a link) stands there is kept while its folder is unchanged
    // by notices, or its last-write time, as `lookups` holds it for this scan, is what it was
    // then and the folder had been left alone for a few seconds: a name is only made or removed
    // in a folder by a write to the folder.
    std::optional<FileSeen> fileAt(const std::string& path, Lookups& lookups);

    // What a scan found below a source's own directives: the files in reading order, the
    // includes missing (from the source itself where `includedFrom` is empty), and the folders
    // looked in. Kept where every file and absence in it was known by notices, for the next
    // source with the same directives in the same folder under the same search, until any
    // notice is told at all.
    struct Closure {
        std::vector<std::pair<std::string, std::shared_ptr<const ScannedFile>>> files;
        std::vector<MissingInclude> missing;
        std::vector<std::string> folders;
        std::uint64_t told = 0;
    };
    // The closure kept under the key, when nothing was told since and each of its folders still
    // stands at its path (as `lookups` sees them for this scan).
    std::shared_ptr<const Closure> closure(const std::string& key, Lookups& lookups);
    void keepClosure(const std::string& key, Closure closure);

    // How many times a file was read from the disk rather than taken from memory.
    std::size_t filesRead() const;

    // The one the compiles of this process share. It follows no changes until a batch asks
    // for it: one compile reads each include file once, and marks would only cost it.
    static IncludeFileCache& shared();

private:
    struct Kept {
        FileSeen seen;  // as it was seen before the read, or since
        std::shared_ptr<const ScannedFile> file;
    };
    struct Absent {
        std::optional<std::filesystem::file_time_type> folderWritten;
        std::optional<ChangeNotices::Mark> folder;
    };

    const FolderLook& lookAtFolder(const std::string& folder, Lookups& lookups);
    std::optional<FileSeen> keptFileAt(const std::string& path, const FolderLook& folder);

    std::atomic<bool> followChanges_;
    ChangeNotices notices_;
    mutable std::shared_mutex mutex_;  // shared while only reading
    std::unordered_map<std::string, Kept> files_;
    std::unordered_map<std::string, Absent> absent_;                    // paths where nothing stood
    std::unordered_map<std::string, ChangeNotices::Mark> folderMarks_;  // the last, by path
    std::unordered_map<std::string, std::shared_ptr<const Closure>> closures_;
    std::size_t filesRead_ = 0;
};

}  // namespace brassmill
