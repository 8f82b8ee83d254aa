#include "compile/include_folders.h"

#include <string_view>

#include "compile/platform/system_services.h"

namespace brassmill {
namespace {

std::string withClosingDelimiter(std::string folder) {
    if (!folder.empty() && pathDelimiters().find(folder.back()) == std::string_view::npos) {
        folder += kPathDelimiter;
    }
    return folder;
}

// The parent of a folder that ends with the delimiter, ending with the delimiter itself. The
// root is its own parent; a folder named by one relative component gets "..".
std::string parentFolder(const std::string& folder) {
    const auto last = folder.find_last_not_of(pathDelimiters());
    if (last == std::string::npos) {
        return folder;
    }
    const auto delimiter = folder.find_last_of(pathDelimiters(), last);
    if (delimiter == std::string::npos) {
        return folder + ".." + kPathDelimiter;
    }
    return folder.substr(0, delimiter + 1);
}

}  // namespace

std::vector<std::string> compilerIncludeFolders(const std::string& programFolder,
                                                const std::string& pickedSourceFolder) {
    std::vector<std::string> folders;
    if (!pickedSourceFolder.empty()) {
        folders.push_back(withClosingDelimiter(pickedSourceFolder));
    }
    const std::string program = withClosingDelimiter(programFolder);
    folders.push_back(program + "include" + kPathDelimiter);
    folders.push_back(parentFolder(program) + "include" + kPathDelimiter);
    return folders;
}

}  // namespace brassmill
