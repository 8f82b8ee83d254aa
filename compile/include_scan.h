#pragma once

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

// Called with each file's path and bytes as the scan reads it, the source first.
using ScannedFileVisitor = std::function<void(const std::string& path, std::string_view bytes)>;

// Where the compiler looks for the directive's file, in its order: the first path that holds a
// file is the one it reads. A name without an extension gets ".inc"; a quoted (or unenclosed)
// name is looked for in `includingFolder` first, then, like a <name>, in each of
// `includeFolders` in order; a full path is taken as it is. None for an empty name.
std::vector<std::string> includeSearchPaths(const IncludeDirective& directive,
                                            const std::string& includingFolder,
                                            const std::vector<std::string>& includeFolders);

// Follows the source's includes, recursively, each found where includeSearchPaths first names an
// existing file. Each file is read once, so include cycles end.
IncludeScan scanIncludes(const std::string& sourcePath,
                         const std::vector<std::string>& includeFolders,
                         const ScannedFileVisitor& visit = nullptr);

}  // namespace brassmill
