#include "compile/files/include_scan.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>

#include "compile/files/include_file_cache.h"
#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"

namespace brassmill {
namespace {

// Deeper than any real plugin nests its includes; a folder that links to itself ends here.
constexpr int kDeepestNesting = 64;
// More files than any real plugin includes; a scan past this is given up as incomplete.
constexpr std::size_t kMostFiles = 10000;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@';
}

// The characters that end a stretch of code in which nothing but a line end, a comment or a
// literal can matter.
constexpr auto kEndsPlainText = [] {
    std::array<bool, 256> ends{};
    for (const unsigned char c : {'\n', '/', '"', '\''}) {
        ends[c] = true;
    }
    return ends;
}();

// Only a /* */ comment over several lines can hide a directive, so only that must never be
// taken where there is none. A "/*" behind a quote on the same line may stand inside a string,
// and which character escapes a quote depends on the source's settings: such a "/*" is taken for
// code, which can only make more lines count.

// The rest of a line from its '#' on, without comments; tells whether the next line starts
// inside a /* */ comment.
void stripComments(std::string_view line, bool& inBlockComment, std::string& out) {
    out.clear();
    bool quoteSeen = false;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (inBlockComment) {
            if (c == '*' && i + 1 < n && line[i + 1] == '/') {
                inBlockComment = false;
                out += ' ';
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        if (c == '/' && i + 1 < n && line[i + 1] == '/') {
            return;
        }
        if (c == '/' && i + 1 < n && line[i + 1] == '*' && !quoteSeen) {
            inBlockComment = true;
            i += 2;
            continue;
        }
        quoteSeen = quoteSeen || c == '"' || c == '\'';
        out += c;
        ++i;
    }
}

// The include directive on a line without comments, if it holds one.
std::optional<IncludeDirective> parseDirective(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    if (i == line.size() || line[i] != '#') {
        return std::nullopt;
    }
    ++i;
    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    IncludeDirective directive;
    const std::string_view rest = line.substr(i);
    if (rest.starts_with("include")) {
        i += 7;
    } else if (rest.starts_with("tryinclude")) {
        directive.tryInclude = true;
        i += 10;
    } else {
        return std::nullopt;
    }
    if (i < line.size() && isNameCharacter(line[i])) {
        return std::nullopt;  // another word that starts alike, such as #includes
    }
    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    char terminator = '\0';
    if (i < line.size() && (line[i] == '<' || line[i] == '"')) {
        directive.angle = line[i] == '<';
        terminator = directive.angle ? '>' : '"';
        ++i;
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
    }
    std::size_t end = terminator == '\0' ? line.size() : line.find(terminator, i);
    if (end == std::string_view::npos) {
        end = line.size();  // the compiler rejects this; reading the name costs nothing
    }
    while (end > i && isBlank(line[end - 1])) {
        --end;
    }
    directive.name = std::string(line.substr(i, end - i));
    return directive;
}

bool isFullPath(std::string_view name) {
    if (!name.empty() && pathDelimiters().find(name.front()) != std::string_view::npos) {
        return true;
    }
    // A drive letter, where the delimiter says Windows.
    return kPathDelimiter == '\\' && name.size() >= 2 && name[1] == ':';
}

bool endsWithDelimiter(std::string_view folder) {
    return !folder.empty() && pathDelimiters().find(folder.back()) != std::string_view::npos;
}

class Scanner {
public:
    Scanner(const IncludeSearch& search, const ScanVisitors& visit, IncludeFileCache& cache)
        : search_(search), visit_(visit), cache_(cache) {}

    IncludeScan run(const std::string& sourcePath) {
        sourcePath_ = sourcePath;
        seen_.insert(sourcePath);
        // Taken before the read: a write after it changes the version, so nothing older is kept.
        std::optional<std::string> version = fileVersion(sourcePath);
        const std::shared_ptr<const ScannedFile> source = readFile(
            sourcePath, version ? std::optional(IncludeFileCache::FileSeen{std::move(*version)})
                                : std::nullopt);
        if (!source) {
            return std::move(scan_);
        }
        // What lies below the source's directives may be known from another source's scan;
        // not where the places looked at are asked for.
        const bool keep = !visit_.place && !source->directives.empty();
        const std::string key = keep ? closureKey(source->directives) : std::string();
        if (keep && replayClosure(key)) {
            return std::move(scan_);
        }
        scanDirectives(sourcePath, *source, 0);
        if (keep) {
            keepClosure(key);
        }
        return std::move(scan_);
    }

private:
    // What the scan takes from the file, told to the visitor; nothing (and the scan incomplete)
    // when it cannot be read.
    std::shared_ptr<const ScannedFile> readFile(
        const std::string& path, const std::optional<IncludeFileCache::FileSeen>& seen) {
        std::shared_ptr<const ScannedFile> file = cache_.scan(path, seen);
        if (!file) {
            scan_.complete = false;
        } else if (visit_.file) {
            visit_.file(path, *file);
        }
        return file;
    }

    void scanFile(const std::string& path, const std::optional<IncludeFileCache::FileSeen>& seen,
                  int depth) {
        if (const std::shared_ptr<const ScannedFile> file = readFile(path, seen)) {
            visits_.emplace_back(path, file);
            scanDirectives(path, *file, depth);
        }
    }

    void scanDirectives(const std::string& path, const ScannedFile& file, int depth) {
        for (const IncludeDirective& directive : file.directives) {
            const std::optional<Found> found = resolve(directive, path);
            if (!found) {
                scan_.missing.push_back({directive.name, path, directive.tryInclude});
                continue;
            }
            if (!seen_.insert(found->path).second) {
                includesSource_ = includesSource_ || found->path == sourcePath_;
                continue;
            }
            if (depth + 1 > kDeepestNesting || seen_.size() > kMostFiles) {
                scan_.complete = false;
                return;
            }
            scan_.files.push_back(found->path);
            scanFile(found->path, found->seen, depth + 1);
        }
    }

    struct Found {
        std::string path;
        std::optional<IncludeFileCache::FileSeen> seen;  // as the lookup saw it
    };

    std::optional<Found> resolve(const IncludeDirective& directive,
                                 const std::string& includingFile) {
        for (std::string& place : includeSearchPaths(directive, includingFile, search_)) {
            if (visit_.place) {
                visit_.place(place);
            }
            if (std::optional<IncludeFileCache::FileSeen> seen = cache_.fileAt(place, lookups_)) {
                return Found{std::move(place), std::move(seen)};
            }
        }
        return std::nullopt;
    }

    // Everything the places of the source's includes depend on besides the files: the source's
    // folder, the search and the directives. No path holds a NUL.
    std::string closureKey(const std::vector<IncludeDirective>& directives) const {
        std::string key = folderOfPath(sourcePath_);
        key += '\0';
        key += search_.currentFolder;
        for (const std::string& folder : search_.folders) {
            key += '\0';
            key += folder;
        }
        key += '\0';
        for (const IncludeDirective& directive : directives) {
            key += '\0';
            key += directive.angle ? '<' : '"';
            key += directive.tryInclude ? 't' : 'i';
            key += directive.name;
        }
        return key;
    }

    bool replayClosure(const std::string& key) {
        const std::shared_ptr<const IncludeFileCache::Closure> closure =
            cache_.closure(key, lookups_);
        // Another source's includes may lead to this one, which the compiler reads only once.
        if (!closure || std::any_of(closure->files.begin(), closure->files.end(),
                                    [&](const auto& file) { return file.first == sourcePath_; })) {
            return false;
        }
        for (const auto& [path, file] : closure->files) {
            scan_.files.push_back(path);
            if (visit_.file) {
                visit_.file(path, *file);
            }
        }
        for (MissingInclude missing : closure->missing) {
            if (missing.includedFrom.empty()) {
                missing.includedFrom = sourcePath_;
            }
            scan_.missing.push_back(std::move(missing));
        }
        return true;
    }

    // Kept only where everything below the source was known without a look: it then holds for
    // as long as nothing at all is told of.
    void keepClosure(const std::string& key) {
        if (!scan_.complete || !lookups_.allKnown || !lookups_.told || includesSource_) {
            return;
        }
        IncludeFileCache::Closure closure{std::move(visits_), scan_.missing, {}, *lookups_.told};
        for (MissingInclude& missing : closure.missing) {
            if (missing.includedFrom == sourcePath_) {
                missing.includedFrom.clear();
            }
        }
        for (const auto& [folder, look] : lookups_.folders) {
            closure.folders.push_back(folder);
        }
        cache_.keepClosure(key, std::move(closure));
    }

    const IncludeSearch& search_;
    const ScanVisitors& visit_;
    IncludeFileCache& cache_;
    std::string sourcePath_;
    IncludeFileCache::Lookups lookups_;
    std::set<std::string> seen_;
    // The files read below the source, in order, and whether the source was among them.
    std::vector<std::pair<std::string, std::shared_ptr<const ScannedFile>>> visits_;
    bool includesSource_ = false;
    IncludeScan scan_;
};

// False when the directive behind a '#' at `at` is surely no #include or #tryinclude: its word
// follows the blanks and is another. A comment before the word leaves it open.
bool mayBeIncludeDirective(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    const std::string_view word = text.substr(at);
    return word.starts_with("include") || word.starts_with("tryinclude") || word.starts_with("/");
}

}  // namespace

std::vector<std::string> includeSearchPaths(const IncludeDirective& directive,
                                            const std::string& includingFile,
                                            const IncludeSearch& search) {
    if (directive.name.empty()) {
        return {};
    }
    std::string name = directive.name;
    if (kPathDelimiter != '/') {
        std::replace(name.begin(), name.end(), '/', kPathDelimiter);  // as the compiler does
    }
    std::vector<std::string> folders;
    if (isFullPath(name)) {
        // The compiler opens a quoted full path as it is, and never looks for one in its include
        // folders.
        if (!directive.angle) {
            folders.emplace_back();
        }
    } else {
        if (!directive.angle) {
            folders.push_back(search.currentFolder);
            folders.push_back(folderOfPath(includingFile));
        }
        folders.insert(folders.end(), search.folders.begin(), search.folders.end());
        std::erase_if(folders, [](const std::string& folder) { return folder.empty(); });
        for (std::string& folder : folders) {
            if (!endsWithDelimiter(folder)) {
                folder += kPathDelimiter;
            }
        }
    }
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (std::find(folders.begin(), folders.begin() + static_cast<std::ptrdiff_t>(i),
                      folders[i]) != folders.begin() + static_cast<std::ptrdiff_t>(i)) {
            continue;  // looked at already, and nothing was there
        }
        for (const std::string_view ending : {"", ".inc", ".p", ".pawn"}) {
            paths.push_back(folders[i] + name);
            paths.back() += ending;
        }
    }
    return paths;
}

bool IncludeScan::everythingFound() const {
    if (!complete) {
        return false;
    }
    for (const MissingInclude& include : missing) {
        if (!include.tryInclude) {
            return false;
        }
    }
    return true;
}

std::vector<IncludeDirective> includeDirectives(std::string_view text) {
    // One pass that only follows comments, and looks closer at a line only where '#' is the first
    // thing on it: a megabyte of includes is read at every already-compiled test.
    std::vector<IncludeDirective> directives;
    bool inBlockComment = false;
    bool lineBlankSoFar = true;
    bool quoteSeen = false;  // on this line, outside comments
    std::string stripped;
    const std::size_t n = text.size();
    std::size_t i = 0;
    const auto endOfLine = [&](std::size_t from) {
        const auto newline = text.find('\n', from);
        return newline == std::string_view::npos ? n : newline;
    };
    while (i < n) {
        if (inBlockComment) {
            const auto end = text.find("*/", i);
            const std::size_t after = end == std::string_view::npos ? n : end + 2;
            if (text.substr(i, after - i).find('\n') != std::string_view::npos) {
                lineBlankSoFar = true;
            }
            inBlockComment = end == std::string_view::npos;
            i = after;
            continue;
        }
        const char c = text[i];
        if (c == '\n') {
            lineBlankSoFar = true;
            quoteSeen = false;
            ++i;
        } else if (isBlank(c)) {
            ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            i = endOfLine(i);
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            inBlockComment = !quoteSeen;
            lineBlankSoFar = lineBlankSoFar && !quoteSeen;
            i += 2;
        } else if (c == '*' && i + 1 < n && text[i + 1] == '/' && lineBlankSoFar) {
            i += 2;  // the end of a comment whose start was taken for code
        } else if (c == '"' || c == '\'') {
            lineBlankSoFar = false;
            quoteSeen = true;
            ++i;
        } else if (c == '#' && lineBlankSoFar && !mayBeIncludeDirective(text, i + 1)) {
            // Most directives (#define above all) are no include: the rest of the line is taken
            // as code, whose comments and quotes count alike.
            lineBlankSoFar = false;
            ++i;
        } else if (c == '#' && lineBlankSoFar) {
            const std::size_t end = endOfLine(i);
            stripComments(text.substr(i, end - i), inBlockComment, stripped);
            if (auto directive = parseDirective(stripped)) {
                directives.push_back(std::move(*directive));
            }
            lineBlankSoFar = false;
            i = end;
        } else {
            // Nothing else on this line can start a directive; go straight to what matters.
            lineBlankSoFar = false;
            ++i;
            while (i < n && !kEndsPlainText[static_cast<unsigned char>(text[i])]) {
                ++i;
            }
        }
    }
    return directives;
}

IncludeScan scanIncludes(const std::string& sourcePath, const IncludeSearch& search,
                         const ScanVisitors& visit, IncludeFileCache* cache) {
    return Scanner(search, visit, cache != nullptr ? *cache : IncludeFileCache::shared())
        .run(sourcePath);
}

}  // namespace brassmill
