/*
 * Reads the declarations of include files folder by folder, keeps them for the whole process, and
 * answers where a name is declared or which declared names resemble it. folderDeclarations lists
 * the files with their versions, compares that list with the cached one, and reads and scans the
 * files again when they differ. A DeclarationsIndex holds shared readings of its folders and
 * searches them in folder, file and text order. The cache is the one state shared between threads,
 * and a mutex guards it.
 */
#include "compile/explain/declarations_index.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "compile/explain/source_text.h"
#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"
#include "compile/text/ascii_case.h"

namespace brassmill {
namespace {

// More include files than any compiler's include folder holds; a folder past it is read in part.
constexpr std::size_t kMostFiles = 2000;

// An empty folder gives the bare name, so that a delimiter in front does not turn it into a path
// from the root.
std::string inFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && pathDelimiters().find(folder.back()) == std::string::npos) {
        return folder + kPathDelimiter + name;
    }
    return folder + name;
}

// The name must be longer than the extension: ".inc" alone does not count, "A.INC" does.
bool isIncludeFile(const std::string& name) {
    return name.size() > 4 && lowerAscii(name.substr(name.size() - 4)) == ".inc";
}

// The folder's include files by name, each with its version; what a cached reading is checked by.
std::vector<std::pair<std::string, std::string>> includeFileVersions(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> versions;
    std::optional<std::vector<std::string>> names = regularFilesIn(folder);
    if (!names) {
        return versions;
    }
    // Sorting makes two listings of an unchanged folder compare equal whatever order the names
    // arrive in. It also fixes the file order that searches follow and which files fall within the
    // bound.
    std::sort(names->begin(), names->end());
    for (const std::string& name : *names) {
        // The bound counts the include files taken so far; other files in the folder do not use it
        // up.
        if (versions.size() == kMostFiles) {
            break;
        }
        if (!isIncludeFile(name)) {
            continue;
        }
        if (std::optional<std::string> version = fileVersion(inFolder(folder, name))) {
            versions.emplace_back(name, std::move(*version));
        }
    }
    return versions;
}

FolderDeclarations readFolder(const std::string& folder,
                              std::vector<std::pair<std::string, std::string>> versions) {
    FolderDeclarations result;
    result.folder = folder;
    for (const auto& [name, version] : versions) {
        FileDeclarations file;
        file.path = inFolder(folder, name);
        const std::optional<std::string> text = readFileStart(file.path);
        // A skipped file keeps its entry in versions, so the cached reading still matches next
        // time, and a later change to that file causes a new reading.
        if (!text || looksBinary(*text)) {
            continue;
        }
        file.declarations = declarationsIn(*text);
        result.files.push_back(std::move(file));
    }
    // Moved only after the loop, whose name and version refer into this vector.
    result.versions = std::move(versions);
    return result;
}

}  // namespace

FolderDeclarations readFolderDeclarations(const std::string& folder) {
    return readFolder(folder, includeFileVersions(folder));
}

std::shared_ptr<const FolderDeclarations> folderDeclarations(const std::string& folder) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const FolderDeclarations>> cache;
    std::vector<std::pair<std::string, std::string>> versions = includeFileVersions(folder);
    {
        const std::lock_guard lock(mutex);
        // The whole lists are compared, so one added, removed or changed file makes the cached
        // reading stale. Callers that still hold the old reading keep it alive through their
        // shared_ptr.
        const auto cached = cache.find(folder);
        if (cached != cache.end() && cached->second->versions == versions) {
            return cached->second;
        }
    }
    // Read outside the lock, so other threads' folders need not wait; two threads that read one
    // folder at once both get a whole reading, and the later one is kept. The versions are taken
    // before the read, so a file written meanwhile is read again next time.
    auto read = std::make_shared<const FolderDeclarations>(readFolder(folder, std::move(versions)));
    const std::lock_guard lock(mutex);
    cache[folder] = read;
    return read;
}

DeclarationsIndex::DeclarationsIndex(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        folders_.push_back(folderDeclarations(folder));
    }
}

std::optional<DeclarationSite> DeclarationsIndex::find(std::string_view name) const {
    return findWhere(name, false);
}

std::optional<DeclarationSite> DeclarationsIndex::findFunction(std::string_view name) const {
    return findWhere(name, true);
}

// The result points into the readings held by folders_, so it must not be used after the index is
// gone unless something else holds the same reading.
std::optional<DeclarationSite> DeclarationsIndex::findWhere(std::string_view name,
                                                            bool functionsOnly) const {
    for (const auto& folder : folders_) {
        for (const FileDeclarations& file : folder->files) {
            for (const Declaration& declaration : file.declarations) {
                if (declaration.name == name && (!functionsOnly || isFunction(declaration.kind))) {
                    return DeclarationSite{&declaration, &file.path};
                }
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> DeclarationsIndex::namesNear(std::string_view name,
                                                      std::size_t most) const {
    // For a name of up to three letters the limit is 0, and as a distance of 0 is refused below,
    // the result is empty.
    const std::size_t limit = nearLimit(name);
    std::vector<std::pair<std::size_t, std::string>> near;  // distance, name; in index order
    for (const auto& folder : folders_) {
        for (const FileDeclarations& file : folder->files) {
            for (const Declaration& declaration : file.declarations) {
                const std::size_t distance = nameDistance(name, declaration.name, limit);
                const bool seen = std::any_of(near.begin(), near.end(), [&](const auto& n) {
                    return n.second == declaration.name;
                });
                if (distance > 0 && distance <= limit && !seen) {
                    near.emplace_back(distance, declaration.name);
                }
            }
        }
    }
    // A stable sort keeps names of equal distance in index order, so earlier folders come first
    // among them.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < near.size() && i < most; ++i) {
        names.push_back(std::move(near[i].second));
    }
    return names;
}

// Fills the edit table row by row, keeping three rows. For "form" and "from" with limit 2, the
// third row finds 'o' and 'r' swapped and takes before[1] + 1 = 0 + 1; the matching 'm' adds
// nothing, so the result is 1.
std::size_t nameDistance(std::string_view a, std::string_view b, std::size_t limit) {
    // Each letter of difference in length needs an insert or delete, so a larger gap settles the
    // answer without a table. Subtracting the smaller from the larger keeps the unsigned value
    // from wrapping.
    const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (gap > limit) {
        return limit + 1;
    }
    // Three rows of the edit table suffice for a swap of neighbours to cost one edit.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        std::size_t rowBest = current[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
            rowBest = std::min(rowBest, current[j]);
        }
        // Once a whole row is over the limit, later rows cannot come back under it. A swap reaches
        // back two rows, but a cell low enough there would have put a cell within the limit in
        // this row too.
        if (rowBest > limit) {
            return limit + 1;
        }
        // The finished row becomes previous and the one before it becomes before; current gets the
        // oldest storage, which the next round overwrites in full.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return std::min(previous[b.size()], limit + 1);
}

std::size_t nearLimit(std::string_view name) {
    if (name.size() <= 3) {
        return 0;
    }
    return name.size() <= 5 ? 1 : 2;
}

}  // namespace brassmill
