#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/explain/declarations_scan.h"

// What the include files in the include folders declare, to say where a name comes from.
namespace brassmill {

struct FileDeclarations {
    std::string path;  // the include file's full path
    std::vector<Declaration> declarations;
};

// The declarations of one folder's include files (*.inc), with the versions of the files they
// were read from.
struct FolderDeclarations {
    std::string folder;
    std::vector<FileDeclarations> files;                        // by file name
    std::vector<std::pair<std::string, std::string>> versions;  // file name, fileVersion
};

// Reads the folder's include files now, uncached. Files past a bound in size or number, and
// files that hold binary bytes, are left out, so a stray file cannot stall an explanation.
FolderDeclarations readFolderDeclarations(const std::string& folder);

// The folder's declarations, read once in the process and read again only when a file comes,
// goes or is written (its version changes). Safe to call from any thread.
std::shared_ptr<const FolderDeclarations> folderDeclarations(const std::string& folder);

// A declaration and the file it stands in.
struct DeclarationSite {
    const Declaration* declaration = nullptr;
    const std::string* path = nullptr;
};

// The declarations of several folders, looked through in their order.
class DeclarationsIndex {
public:
    explicit DeclarationsIndex(const std::vector<std::string>& folders);

    // The first declaration of the name, in folder order, then file order.
    std::optional<DeclarationSite> find(std::string_view name) const;
    // As find, among the declarations of functions alone.
    std::optional<DeclarationSite> findFunction(std::string_view name) const;

    // Declared names one or two edits away from the name (see nameDistance), nearest first,
    // each once, at most `most`.
    std::vector<std::string> namesNear(std::string_view name, std::size_t most) const;

private:
    std::optional<DeclarationSite> findWhere(std::string_view name, bool functionsOnly) const;

    std::vector<std::shared_ptr<const FolderDeclarations>> folders_;
};

// How many single-letter edits (insert, delete, change, swap of two neighbours) make one name
// the other, or more than `limit` when that is more; letters compare as they are.
std::size_t nameDistance(std::string_view a, std::string_view b, std::size_t limit);

// The largest distance at which a name still counts as near: names of a few letters are near
// too many others for two edits to mean anything.
std::size_t nearLimit(std::string_view name);

}  // namespace brassmill
