#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "compile/compile_batch.h"
#include "compile/files/program_folder.h"
#include "compile/platform/console_runner.h"

// Compiling again what changes: after a first batch of every source, each source whose own file
// or any include file it uses changes is compiled again, a batch at a time.
namespace brassmill {

// Every path whose change can change what the compiler reads for the source: the source, and for
// each include directive of it and of the include files found, each place the compiler looks
// for the file (where it finds it, where it would find a missing one, and the places before, so
// that a new file there counts too), and the folder "include" beside the compiler, which picks
// its default include folder. Paths are full and without "." or ".." steps.
std::vector<std::string> watchedInputs(const ProgramFolder& programFolder,
                                       const std::string& source);

// The sources that the named paths give (as batchSources gives them) and what each reads.
class WatchList {
public:
    // Throws UserError as batchSources does.
    WatchList(ProgramFolder programFolder, const std::vector<std::string>& paths);

    // The sources, in the order batchSources gives them.
    const std::vector<std::string>& sources() const { return sources_; }

    // Looks again at what the sources read (the compile reads them next), and notes how each of
    // those files stands now. A file reached through symbolic links counts with each link's
    // target, as a write there changes what the compile reads.
    void rescan(const std::vector<std::string>& sources);

    // The folders whose entries matter for the sources: every named folder and the folder of
    // each of their inputs.
    std::vector<std::string> folders(const std::vector<std::string>& sources) const;

    // True when a change at the path can call for a compile: it is an input of a source, or a
    // source's name in a named folder.
    bool matters(const std::string& path) const;

    // The sources to compile after changes at the paths, in the order of sources(): those that
    // read one of the paths, and sources new in a named folder. When notices were `lost` the
    // named paths are listed again and only sources new, or with a file they read written,
    // made or removed since their last rescan, are given. A source gone from its named folder
    // is no longer watched.
    std::vector<std::string> sourcesToCompile(const std::vector<std::string>& changedPaths,
                                              bool lost);

private:
    struct Named {
        std::string path;  // full
        bool folder = false;
        std::vector<std::string> sources;  // as last listed
    };

    void forget(const std::u32string& sourceKey);
    // How the source's inputs stand now: a change to any of them changes it.
    std::string standing(const std::u32string& sourceKey) const;
    // True when the path names a source in a named folder: one may have come or gone.
    bool namesSourceInNamedFolder(const std::string& path) const;
    // Lists the named paths again, and takes what they give.
    void listAgain();
    // The sources as the named paths were last listed; the sources gone are no longer watched.
    void takeListed();

    ProgramFolder programFolder_;
    std::vector<Named> named_;
    std::set<std::u32string> namedFolderKeys_;
    std::vector<std::string> sources_;
    std::vector<std::u32string> sourceKeys_;                        // one for each of sources_
    std::map<std::u32string, std::vector<std::string>> inputsOf_;   // by the source's key
    std::map<std::u32string, std::set<std::u32string>> readersOf_;  // by the input's key
    std::map<std::u32string, std::string> standingOf_;  // how the inputs stood, by source key
};

// What a watch tells its caller.
struct WatchReport {
    std::function<void(const BatchItem&)> item;           // each plugin's log, in order
    std::function<void(const BatchSummary&)> roundEnded;  // after each round's logs
    std::function<void(const std::string&)> problem;      // a folder that cannot be watched
};

// Compiles every source the paths give, as compileBatch does, then waits for changes and
// compiles what they call for, round after round, until `stop` is cancelled: a running compile
// is then cancelled as a single compile is, and its round still ends with its summary. Files the
// compiles themselves write start no round; when notices are lost, only what really changed is
// compiled. A watched folder removed or moved away is watched again once a folder stands at its
// path, and what it then holds is compiled as changed. Throws UserError when a named folder
// cannot be read at the start, or the system gives no change notification.
void watchAndCompile(const ProgramFolder& programFolder, const std::vector<std::string>& paths,
                     unsigned jobs, RunControl& stop, const WatchReport& report);

}  // namespace brassmill
