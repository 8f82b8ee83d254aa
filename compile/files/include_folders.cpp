/*
 * Builds the include search of a compile: the picked source's folder, if one is given, then the
 * default include folder, which is located from the compiler's own file. Paths are joined by plain
 * appending, so the folder strings passed between the helpers must end with a delimiter.
 */
#include "compile/files/include_folders.h"

#include <string_view>

#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"

namespace brassmill {
namespace {

std::string withClosingDelimiter(std::string folder) {
    if (!folder.empty() && pathDelimiters().find(folder.back()) == std::string_view::npos) {
        folder += kPathDelimiter;
    }
    return folder;
}

// The parent of a full path's folder that ends with the delimiter, ending with the delimiter
// itself. The root ("/", or a drive's "C:\\") is its own parent.
std::string parentFolder(const std::string& folder) {
    // For "/opt/amxx/" the last other character is at 8 and the delimiter before it at 4, which
    // gives "/opt/". "/" holds no other character and "C:\\" no delimiter before its colon, so
    // both come back unchanged.
    const auto last = folder.find_last_not_of(pathDelimiters());
    const auto delimiter =
        last == std::string::npos ? last : folder.find_last_of(pathDelimiters(), last);
    return delimiter == std::string::npos ? folder : folder.substr(0, delimiter + 1);
}

}  // namespace

std::string defaultIncludeFolder(const ProgramFolder& programFolder) {
    const std::string compilerFolder =
        folderOfPath(ownPathOfStartedProgram(programFolder.compiler()));
    std::string beside = compilerFolder + "include" + kPathDelimiter;
    if (folderExists(beside)) {
        return beside;
    }
    // Returned without a look at the disk, so the caller may get a folder that does not exist.
    return parentFolder(compilerFolder) + "include" + kPathDelimiter;
}

std::vector<std::string> compilerIncludeFolders(const ProgramFolder& programFolder,
                                                const std::string& pickedSourceFolder) {
    std::vector<std::string> folders;
    if (!pickedSourceFolder.empty()) {
        folders.push_back(withClosingDelimiter(pickedSourceFolder));
    }
    folders.push_back(defaultIncludeFolder(programFolder));
    return folders;
}

IncludeSearch compilerIncludeSearch(const ProgramFolder& programFolder,
                                    const std::string& pickedSourceFolder) {
    return {programFolder.path(), compilerIncludeFolders(programFolder, pickedSourceFolder)};
}

}  // namespace brassmill
