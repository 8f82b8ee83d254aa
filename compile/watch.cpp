#include "compile/watch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "compile/files/include_folders.h"
#include "compile/files/include_scan.h"
#include "compile/files/picked_source.h"
#include "compile/platform/change_watch.h"
#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"
#include "compile/text/profile_text.h"
#include "compile/text/utf8_path.h"
#include "compile/user_error.h"

namespace brassmill {
namespace {

using Clock = std::chrono::steady_clock;

// Writes that follow one another this closely make one compile: an editor's save may write,
// rename and touch a file several times.
constexpr std::chrono::milliseconds kSettle{100};
// A file written without pause for longer than this is compiled as it is, and again after.
constexpr std::chrono::milliseconds kLongestSettle{1000};
// How soon a stop is seen while nothing changes. The system's notices wake the watch at once;
// a stop request cannot reach every platform's wait, so the watch looks for it this often.
constexpr std::chrono::milliseconds kStopLook{200};

// The path without "." or ".." steps and, on Windows, with one kind of delimiter.
std::string normalPath(const std::string& path) {
    return utf8FromPath(pathFromUtf8(path).lexically_normal());
}

std::string withClosingDelimiter(const std::string& folder) {
    return !folder.empty() && pathDelimiters().find(folder.back()) != std::string_view::npos
               ? folder
               : folder + kPathDelimiter;
}

// Paths that name one file compare alike: on Windows letter case aside.
std::u32string pathKey(const std::string& path) {
    const std::string normal = normalPath(path);
    if (kPathDelimiter == '\\') {
        return foldedName(normal);
    }
    std::u32string key;
    key.reserve(normal.size());
    for (const char c : normal) {
        key += static_cast<char32_t>(static_cast<unsigned char>(c));
    }
    return key;
}

std::u32string folderKey(const std::string& folder) {
    return pathKey(withClosingDelimiter(folder));
}

// The sources one named path gives now: those of a folder that stands (none for one that is
// gone), or the file as named.
std::vector<std::string> listSources(const std::string& path, bool folder) {
    if (folder && !folderExists(path)) {
        return {};
    }
    return batchSources({path});
}

// The paths a chain of symbolic links at the path leads through, to the file it ends at: a
// write there changes what is read at the path, but is told only in that file's own folder.
std::vector<std::string> linkHops(const std::string& path) {
    constexpr int kLongestChain = 40;  // as the system follows at most
    std::vector<std::string> hops;
    std::filesystem::path at = pathFromUtf8(path);
    for (int i = 0; i < kLongestChain; ++i) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error))) {
            break;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) {
            break;
        }
        at = (target.is_absolute() ? target : at.parent_path() / target).lexically_normal();
        hops.push_back(utf8FromPath(at));
    }
    return hops;
}

}  // namespace

std::vector<std::string> watchedInputs(const ProgramFolder& programFolder,
                                       const std::string& source) {
    const IncludeSearch search =
        compilerIncludeSearch(programFolder, PickedSource(programFolder, source).folder());
    // A folder "include" made or removed beside the compiler moves its default include folder.
    std::vector<std::string> inputs = {
        normalPath(source),
        normalPath(folderOfPath(ownPathOfStartedProgram(programFolder.compiler())) + "include")};
    ScanVisitors visit;
    visit.place = [&](const std::string& place) { inputs.push_back(normalPath(place)); };
    scanIncludes(source, search, visit);
    std::sort(inputs.begin() + 1, inputs.end());
    inputs.erase(std::unique(inputs.begin() + 1, inputs.end()), inputs.end());
    return inputs;
}

WatchList::WatchList(ProgramFolder programFolder, const std::vector<std::string>& paths)
    : programFolder_(std::move(programFolder)) {
    for (const std::string& path : paths) {
        Named named;
        named.path = absolutePath(path);
        named.folder = folderExists(named.path);
        named.sources = listSources(named.path, named.folder);
        if (named.folder) {
            namedFolderKeys_.insert(folderKey(named.path));
        }
        named_.push_back(std::move(named));
    }
    takeListed();
}

void WatchList::forget(const std::u32string& sourceKey) {
    const auto inputs = inputsOf_.find(sourceKey);
    if (inputs == inputsOf_.end()) {
        return;
    }
    for (const std::string& input : inputs->second) {
        const auto readers = readersOf_.find(pathKey(input));
        if (readers != readersOf_.end() && readers->second.erase(sourceKey) != 0 &&
            readers->second.empty()) {
            readersOf_.erase(readers);
        }
    }
    inputsOf_.erase(inputs);
    standingOf_.erase(sourceKey);
}

std::string WatchList::standing(const std::u32string& sourceKey) const {
    std::string standing;
    const auto inputs = inputsOf_.find(sourceKey);
    if (inputs != inputsOf_.end()) {
        for (const std::string& input : inputs->second) {
            standing += fileVersion(input).value_or("-");
            standing += '\n';
        }
    }
    return standing;
}

void WatchList::rescan(const std::vector<std::string>& sources) {
    for (const std::string& source : sources) {
        const std::u32string key = pathKey(source);
        forget(key);
        std::vector<std::string> inputs = watchedInputs(programFolder_, source);
        const std::size_t named = inputs.size();
        for (std::size_t i = 0; i < named; ++i) {
            for (std::string& hop : linkHops(inputs[i])) {
                inputs.push_back(std::move(hop));
            }
        }
        for (const std::string& input : inputs) {
            readersOf_[pathKey(input)].insert(key);
        }
        inputsOf_[key] = std::move(inputs);
        standingOf_[key] = standing(key);
    }
}

std::vector<std::string> WatchList::folders(const std::vector<std::string>& sources) const {
    std::vector<std::string> folders;
    std::set<std::u32string> seen;
    const auto add = [&](const std::string& folder) {
        if (!folder.empty() && seen.insert(folderKey(folder)).second) {
            folders.push_back(folder);
        }
    };
    for (const Named& named : named_) {
        add(named.folder ? withClosingDelimiter(named.path) : folderOfPath(named.path));
    }
    for (const std::string& source : sources) {
        const auto inputs = inputsOf_.find(pathKey(source));
        if (inputs != inputsOf_.end()) {
            for (const std::string& input : inputs->second) {
                add(folderOfPath(input));
            }
        }
    }
    return folders;
}

bool WatchList::namesSourceInNamedFolder(const std::string& path) const {
    const std::string normal = normalPath(path);
    return hasSourceExtension(normal) && namedFolderKeys_.count(pathKey(folderOfPath(normal))) != 0;
}

bool WatchList::matters(const std::string& path) const {
    return readersOf_.count(pathKey(path)) != 0 || namesSourceInNamedFolder(path);
}

void WatchList::listAgain() {
    for (Named& named : named_) {
        try {
            named.sources = listSources(named.path, named.folder);
        } catch (const UserError&) {
            // A folder that cannot be read for a moment keeps the sources it had.
        }
    }
    takeListed();
}

void WatchList::takeListed() {
    std::vector<std::string> now;
    for (const Named& named : named_) {
        now.insert(now.end(), named.sources.begin(), named.sources.end());
    }
    std::vector<std::u32string> keys;
    keys.reserve(now.size());
    for (const std::string& source : now) {
        keys.push_back(pathKey(source));
    }
    const std::set<std::u32string> present(keys.begin(), keys.end());
    for (const std::u32string& key : sourceKeys_) {
        if (present.count(key) == 0) {
            forget(key);
        }
    }
    sources_ = std::move(now);
    sourceKeys_ = std::move(keys);
}

std::vector<std::string> WatchList::sourcesToCompile(const std::vector<std::string>& changedPaths,
                                                     bool lost) {
    std::set<std::u32string> touched;
    bool sourcesMayDiffer = lost;
    for (const std::string& path : changedPaths) {
        const auto readers = readersOf_.find(pathKey(path));
        if (readers != readersOf_.end()) {
            touched.insert(readers->second.begin(), readers->second.end());
        }
        sourcesMayDiffer = sourcesMayDiffer || namesSourceInNamedFolder(path);
    }
    if (sourcesMayDiffer) {
        listAgain();
    }
    std::vector<std::string> toCompile;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const std::u32string& key = sourceKeys_[i];
        const auto before = standingOf_.find(key);
        if (before == standingOf_.end() || touched.count(key) != 0 ||
            (lost && standing(key) != before->second)) {
            toCompile.push_back(sources_[i]);
        }
    }
    return toCompile;
}

namespace {

// The folders a watch wants told of, kept watched: one that is missing, removed or moved away is
// watched once a folder stands at its path again.
class WatchedFolders {
public:
    explicit WatchedFolders(const WatchReport& report) : report_(report) {}

    ChangeWatch& changes() { return changes_; }

    void watch(const std::vector<std::string>& folders) {
        for (const std::string& folder : folders) {
            watchOne(folder);
        }
    }

    // Takes the folders that went, looks again at those watched and those wanted; true when one
    // went or was watched anew, so that anything in it may have changed.
    bool renew(const std::vector<std::string>& gone) {
        bool renewed = false;
        for (const std::vector<std::string>& went : {gone, changes_.lookAgain()}) {
            for (const std::string& folder : went) {
                unwatched_.insert(folder);
                renewed = true;
            }
        }
        for (const std::string& folder : std::set<std::string>(unwatched_)) {
            if (folderExists(folder) && watchOne(folder)) {
                renewed = true;
            }
        }
        return renewed;
    }

private:
    bool watchOne(const std::string& folder) {
        try {
            if (changes_.watchFolder(folder)) {
                unwatched_.erase(folder);
                return true;
            }
            unwatched_.insert(folder);
        } catch (const UserError& error) {
            // Said once; looked at again only with the next round that wants it.
            unwatched_.erase(folder);
            if (refused_.insert(folder).second) {
                report_.problem(error.what());
            }
        }
        return false;
    }

    const WatchReport& report_;
    ChangeWatch changes_;
    std::set<std::string> unwatched_;
    std::set<std::string> refused_;  // folders the system would not watch, each reported once
};

}  // namespace

void watchAndCompile(const ProgramFolder& programFolder, const std::vector<std::string>& paths,
                     unsigned jobs, RunControl& stop, const WatchReport& report) {
    WatchList list(programFolder, paths);
    WatchedFolders folders(report);

    // What the compile is about to read is looked at first and watched from then on, so a change
    // made while it compiles calls for the next round.
    const auto compileRound = [&](const std::vector<std::string>& sources) {
        list.rescan(sources);
        folders.watch(list.folders(sources));
        report.roundEnded(compileBatch(programFolder, sources, jobs, report.item, &stop));
    };

    compileRound(list.sources());
    std::vector<std::string> changed;
    bool lost = false;
    Clock::time_point firstChange;
    Clock::time_point lastChange;
    while (!stop.cancelled()) {
        const bool settling = !changed.empty() || lost;
        std::chrono::milliseconds timeout = kStopLook;
        if (settling) {
            const Clock::time_point due =
                std::min(lastChange + kSettle, firstChange + kLongestSettle);
            timeout = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()),
                                 std::chrono::milliseconds(0), kStopLook);
        }
        const FolderChanges told = folders.changes().waitForChanges(timeout);
        const Clock::time_point now = Clock::now();
        // Notices lost, or a folder gone or back: the files themselves tell what changed.
        bool mattered = folders.renew(told.gone) || told.lost;
        lost = lost || mattered;
        for (const std::string& path : told.paths) {
            if (list.matters(path)) {
                changed.push_back(path);
                mattered = true;
            }
        }
        if (mattered) {
            firstChange = settling ? firstChange : now;
            lastChange = now;
        }
        const bool due = now - lastChange >= kSettle || now - firstChange >= kLongestSettle;
        if ((changed.empty() && !lost) || !due || stop.cancelled()) {
            continue;
        }
        const std::vector<std::string> sources = list.sourcesToCompile(changed, lost);
        changed.clear();
        lost = false;
        if (!sources.empty()) {
            compileRound(sources);
        }
    }
}

}  // namespace brassmill
