#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Which include files a plugin source uses, found by the compiler's rules from the text of its
// #include and #tryinclude lines, so that a change to any of them can be noticed.
namespace brassmill {

struct IncludeDirective {
    std::string name;         // as written, without its <> or "" and surrounding blanks
    bool angle = false;       // <name>: only the include folders are searched
    bool tryInclude = false;  // #tryinclude: the compiler is silent when it is missing

    bool operator==(const IncludeDirective&) const = default;
};

// The include directives of one file's text, in order. A directive may have blanks before it
// and between '#' and its word; text inside /* */ or behind // does not count.
std::vector<IncludeDirective> includeDirectives(std::string_view text);

// Where the compiler looks for include files besides the including file's own folder.
struct IncludeSearch {
    // Its current directory, where it looks for a quoted name first; none when empty.
    std::string currentFolder;
    // The -i folders in order, then the default include folder.
    std::vector<std::string> folders;
};

// Every place the compiler looks for the directive's file, in its order; the first that holds a
// file is the one it reads. A quoted (or unenclosed) name is looked for in the current folder,
// then beside the including file, then in each of the folders; a <name> only in the folders.
// In each folder the name is tried as written, then with ".inc", ".p" and ".pawn" appended. A
// full path is tried as it is, with the same endings, and only when quoted. A folder met twice
// is listed once. None for an empty name.
std::vector<std::string> includeSearchPaths(const IncludeDirective& directive,
                                            const std::string& includingFile,
                                            const IncludeSearch& search);

struct MissingInclude {
    std::string name;          // as the directive wrote it
    std::string includedFrom;  // the path of the file that holds the directive
    bool tryInclude = false;
};

struct IncludeScan {
    // The include files found, each once, in the order the compiler first reads them.
    std::vector<std::string> files;
    std::vector<MissingInclude> missing;
    // False when a file could not be read or the nesting went deeper than any real plugin's:
    // what the compiler reads is then not fully known.
    bool complete = true;

    // True when every #include (not #tryinclude) was found and the scan is complete.
    bool everythingFound() const;
};

// What a scan takes from each file it reads.
struct ScannedFile {
    std::uint64_t contentHash = 0;  // xxHash64 of the bytes
    std::vector<IncludeDirective> directives;
};

// What a scan tells as it goes.
struct ScanVisitors {
    // Each file read, with its path: the source first.
    std::function<void(const std::string& path, const ScannedFile& file)> file;
    // Each place looked at for a directive's file, in order, up to the one where it was found.
    std::function<void(const std::string& place)> place;
};

class IncludeFileCache;

// Follows the source's includes, recursively, each found at the first place includeSearchPaths
// names that holds a file. Each file is read once, so include cycles end. Files are read through
// `cache` (the one the process shares when none is given).
IncludeScan scanIncludes(const std::string& sourcePath, const IncludeSearch& search,
                         const ScanVisitors& visit = {}, IncludeFileCache* cache = nullptr);

}  // namespace brassmill
