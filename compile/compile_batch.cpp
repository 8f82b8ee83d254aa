#include "compile/compile_batch.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include "compile/compile_commands.h"
#include "compile/files/compile_record.h"
#include "compile/files/include_file_cache.h"
#include "compile/ordered_work_queue.h"
#include "compile/platform/file_services.h"
#include "compile/text/ascii_case.h"
#include "compile/text/profile_text.h"
#include "compile/text/utf8_path.h"
#include "compile/user_error.h"

namespace brassmill {
namespace {

// A plugin source in a folder: a name ending with ".sma" that is more than the extension.
bool isSourceName(const std::string& name) {
    return name.size() > kSourceExtension.size() && hasSourceExtension(name);
}

// Letter case aside first, so "b.sma" stays between "A.sma" and "C.sma" as a file list shows it.
bool comesBefore(const std::string& first, const std::string& second) {
    const std::string lowerFirst = lowerAscii(first);
    const std::string lowerSecond = lowerAscii(second);
    return lowerFirst != lowerSecond ? lowerFirst < lowerSecond : first < second;
}

std::vector<std::string> sourcesInFolder(const std::string& folder) {
    auto files = regularFilesIn(folder);
    if (!files) {
        throw UserError("Cannot read the folder \"" + folder + "\".");
    }
    std::vector<std::string> names;
    for (std::string& name : *files) {
        if (isSourceName(name)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end(), comesBefore);
    const std::filesystem::path folderPath = pathFromUtf8(folder);
    std::vector<std::string> sources;
    sources.reserve(names.size());
    for (const std::string& name : names) {
        sources.push_back(utf8FromPath(folderPath / pathFromUtf8(name)));
    }
    return sources;
}

// One whole compile of a source, as the compile button gives it. Record stores from the workers
// wait for one another on the record file's lock, as those of separate processes do.
BatchItem compileOne(const CompileRequest& request) {
    BatchItem item{request.source};
    try {
        item.result = runCompilePreparation(request, item.log);
    } catch (const std::exception& error) {
        // A worker must not let anything escape; what a single compile would report, it reports.
        item.failure = error.what();
    }
    return item;
}

// Indexes of the sources, one group per compiled plugin, in the order of first mention. Names
// that differ in letter case only name one source copy on Windows and one record everywhere,
// and "a.sma" and "a.txt" both compile to "a.amxx": such sources never compile at once.
std::vector<std::vector<std::size_t>> groupsByPlugin(const std::vector<PickedSource>& sources) {
    std::vector<std::vector<std::size_t>> groups;
    std::map<std::u32string, std::size_t> groupOfName;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto [at, added] = groupOfName.try_emplace(
            foldedName(compiledFileName(sources[i].pluginFileName())), groups.size());
        if (added) {
            groups.emplace_back();
        }
        groups[at->second].push_back(i);
    }
    return groups;
}

using BatchQueue = OrderedWorkQueue<BatchItem>;

void count(BatchSummary& summary, const BatchItem& item) {
    const CompileResult& result = item.result;
    if (!result.pluginReady()) {
        ++summary.failed;
    } else if (result.outcome == CompileOutcome::AlreadyCompiled) {
        ++summary.alreadyCompiled;
    } else {
        ++summary.compiled;
    }
    summary.errors += item.failure || result.recordError ? 1 : 0;
}

// Up to `wanted` threads that do `work` (fewer when the system gives no more). The queue is
// cancelled before they are joined, so a caller that stops taking results, by an exception,
// waits for the compiles running and not for the rest of the list.
class Workers {
public:
    Workers(std::size_t wanted, BatchQueue& queue, const std::function<void()>& work)
        : queue_(queue) {
        for (std::size_t i = 0; i < wanted; ++i) {
            try {
                threads_.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // the threads that started get through the list
            }
        }
    }
    ~Workers() {
        queue_.cancel();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    bool none() const { return threads_.empty(); }

private:
    BatchQueue& queue_;
    std::vector<std::thread> threads_;
};

}  // namespace

std::vector<std::string> batchSources(const std::vector<std::string>& paths) {
    std::vector<std::string> sources;
    for (const std::string& path : paths) {
        const std::string full = absolutePath(path);
        if (folderExists(full)) {
            const std::vector<std::string> inFolder = sourcesInFolder(full);
            sources.insert(sources.end(), inFolder.begin(), inFolder.end());
        } else {
            sources.push_back(full);
        }
    }
    return sources;
}

unsigned defaultBatchJobs() {
    return std::max(1U, std::thread::hardware_concurrency());
}

BatchSummary compileBatch(const ProgramFolder& programFolder,
                          const std::vector<std::string>& sources, unsigned jobs,
                          const std::function<void(const BatchItem&)>& report, RunControl* control,
                          const WaitNotice& notice) {
    // Plugins of a batch share include files: the system's notices spare a look at each for
    // every plugin.
    IncludeFileCache::shared().followChanges();
    std::vector<PickedSource> picked;
    picked.reserve(sources.size());
    for (const std::string& source : sources) {
        picked.emplace_back(programFolder, source);
    }
    std::vector<BatchQueue::Group> groups = groupsByPlugin(picked);
    std::size_t wanted = std::min<std::size_t>(std::max(jobs, 1U), groups.size());
    if (control != nullptr) {
        wanted = std::min(wanted, control->calls());
    }
    // Read once for the whole batch: a check against it costs the same however many records the
    // file holds.
    CompileRecords records(programFolder);
    // Compiles run ahead of the reports by at most twice the jobs (running, or done and waiting
    // for their turn), so a slow reader of the reports holds the batch back instead of letting
    // the logs pile up.
    BatchQueue queue(std::move(groups), 2 * static_cast<std::size_t>(std::max(jobs, 1U)),
                     [control] { return control != nullptr && control->cancelled(); });
    const auto compileGroup = [&](const BatchQueue::Group& group) {
        for (const std::size_t index : group) {
            if (!queue.start(index)) {
                return;
            }
            queue.finish(index, compileOne({programFolder, Banner::Long, picked[index], control,
                                            notice, &records}));
        }
    };
    BatchSummary summary;
    const auto pass = [&](const BatchItem& item) {
        count(summary, item);
        report(item);
    };
    {
        const Workers workers(wanted, queue, [&] {
            while (const BatchQueue::Group* group = queue.take()) {
                compileGroup(*group);
            }
        });
        if (workers.none()) {
            // No thread could be started: this one compiles a group at a time and reports what
            // is ready in between, so the next group is always the one next in turn.
            while (const BatchQueue::Group* group = queue.take()) {
                compileGroup(*group);
                while (const std::optional<BatchItem> item = queue.ready()) {
                    pass(*item);
                }
            }
        }
        while (const std::optional<BatchItem> item = queue.next()) {
            pass(*item);
        }
    }
    summary.notRun = queue.notRun();
    return summary;
}

std::string batchSummaryLine(const BatchSummary& summary) {
    return std::to_string(summary.compiled) + " compiled, " +
           std::to_string(summary.alreadyCompiled) + " already compiled, " +
           std::to_string(summary.failed) + " failed.";
}

}  // namespace brassmill
