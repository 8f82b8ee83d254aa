/*
 * Turns the compiler's include rules into lists of folders, picks one folder for a missing file,
 * and ranks files whose names come close to the one written. Both list builders pass their folders
 * through addOnce, which keeps the first place of each and so the search order. folderToPutIn
 * depends on that order, as it reads its list from the end. Nothing is kept here between calls.
 */
#include "compile/explain/include_places.h"

#include <algorithm>

#include "compile/explain/declarations_index.h"
#include "compile/explain/source_text.h"
#include "compile/files/include_folders.h"
#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"
#include "compile/text/ascii_case.h"

namespace brassmill {
namespace {

// More names than any include folder holds; a larger folder is looked through in part.
constexpr std::size_t kMostNames = 5000;

// Each folder once, written one way: on Windows a path may come with '/' where the folders the
// compiler is given have '\\'.
void addOnce(std::vector<std::string>& folders, std::string folder) {
    // The delimiters are made alike before the search, because the search compares exact text: two
    // spellings of one folder would otherwise both stay in the list.
    std::replace_if(
        folder.begin(), folder.end(),
        [](char c) { return c != kPathDelimiter && pathDelimiters().find(c) != std::string::npos; },
        kPathDelimiter);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(std::move(folder));
    }
}

// A file name without the extension the compiler adds itself, in lower case: what two names are
// compared by.
std::string comparedName(std::string_view name) {
    std::string lower = lowerAscii(std::string(name));
    // At most one extension comes off: "foo.inc.p" becomes "foo.inc". The size test is strict, so
    // a file named just ".inc" keeps its name instead of becoming empty.
    for (const std::string_view extension : {".inc", ".pawn", ".p"}) {
        if (lower.size() > extension.size() && lower.ends_with(extension)) {
            lower.resize(lower.size() - extension.size());
            break;
        }
    }
    return lower;
}

}  // namespace

std::vector<std::string> includeFolders(const ExplainPlaces& places) {
    std::vector<std::string> folders;
    for (std::string& folder :
         compilerIncludeFolders(places.programFolder, places.pickedSourceFolder)) {
        addOnce(folders, std::move(folder));
    }
    return folders;
}

std::vector<std::string> foldersLookedIn(const IncludeDirective& directive,
                                         const std::string& includingFile,
                                         const ExplainPlaces& places) {
    std::vector<std::string> folders;
    const IncludeSearch search =
        compilerIncludeSearch(places.programFolder, places.pickedSourceFolder);
    // Candidate paths that differ only in the file name fall together into one folder here.
    for (const std::string& path : includeSearchPaths(directive, includingFile, search)) {
        addOnce(folders, folderOfPath(path));
    }
    return folders;
}

std::string folderToPutIn(const std::vector<std::string>& foldersLookedIn,
                          const ExplainPlaces& places) {
    // With folders A, B and C in search order and C not on the disk, the answer is B.
    for (auto folder = foldersLookedIn.rbegin(); folder != foldersLookedIn.rend(); ++folder) {
        if (folderExists(*folder)) {
            return *folder;
        }
    }
    // This folder is returned without a look at the disk, so a caller can't take the result for
    // one that exists. The program folder's path has to end in a delimiter already, as none is put
    // between.
    return places.programFolder.path() + "include" + kPathDelimiter;
}

std::vector<NearFile> nearIncludeFiles(std::string_view written,
                                       const std::vector<std::string>& folders, std::size_t most) {
    const std::string wanted = comparedName(fileNameOfPath(written));
    // The limit is worked out from the name without its extension, the same form the distances are
    // measured on.
    const std::size_t limit = nearLimit(wanted);
    std::vector<std::pair<std::size_t, NearFile>> near;
    for (const std::string& folder : folders) {
        // A folder that can't be listed is passed over, and the remaining ones still count.
        std::optional<std::vector<std::string>> names = regularFilesIn(folder);
        if (!names) {
            continue;
        }
        // Sorting before the cut makes the names that survive in an overlong folder independent of
        // the order the listing gives them in.
        std::sort(names->begin(), names->end());
        names->resize(std::min(names->size(), kMostNames));
        for (std::string& name : *names) {
            const std::size_t distance = nameDistance(wanted, comparedName(name), limit);
            if (distance <= limit) {
                near.emplace_back(distance, NearFile{std::move(name), folder});
            }
        }
    }
    // Only the distance is compared, and equal distances keep the order of the folders, then of
    // the names: distances 1, 0, 1 come out as second, first, third.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NearFile> files;
    // The cut to `most` waits until the files of all folders are ranked, so a nearer name in the
    // last folder still beats a farther one in the first.
    for (std::size_t i = 0; i < near.size() && i < most; ++i) {
        files.push_back(std::move(near[i].second));
    }
    return files;
}

}  // namespace brassmill
