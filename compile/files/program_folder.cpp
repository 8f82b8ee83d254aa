/*
 * Derives the paths a compile uses from one folder path, which the constructor normalizes once.
 * The methods only join text and never check that a file exists.
 */
#include "compile/files/program_folder.h"

#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"
#include "compile/text/utf8_path.h"

namespace brassmill {
std::string normalFolder(const std::string& path) {
    // The normal form may or may not end with a delimiter: "/a/b/.." becomes "/a/", but "/a/b"
    // stays as it is, hence the test before appending.
    std::string folder = utf8FromPath(pathFromUtf8(absolutePath(path)).lexically_normal());
    if (folder.empty() || pathDelimiters().find(folder.back()) == std::string_view::npos) {
        folder += kPathDelimiter;
    }
    return folder;
}

std::string compiledFileName(std::string_view pluginFileName) {
    // Without a '.', rfind gives npos and substr keeps the whole name: "foo" becomes "foo.amxx",
    // and "a.b.sma" becomes "a.b.amxx".
    return std::string(pluginFileName.substr(0, pluginFileName.rfind('.'))) + ".amxx";
}

ProgramFolder::ProgramFolder(const std::string& path) : path_(normalFolder(path)) {}

ProgramFolder ProgramFolder::ofExecutable() {
    return ProgramFolder(programFolderOfExecutable());
}

std::string ProgramFolder::compiler() const {
    return path_ + std::string(kCompilerFileName);
}

std::string ProgramFolder::recordFile() const {
    return path_ + std::string(kRecordFileName);
}

std::string ProgramFolder::compiledFolder() const {
    return path_ + std::string(kOutputFolder);
}

std::string ProgramFolder::compiledPlugin(std::string_view pluginFileName) const {
    // Unlike path_, compiledFolder() has no closing delimiter, so one is added here.
    return compiledFolder() + kPathDelimiter + compiledFileName(pluginFileName);
}

std::string ProgramFolder::sourceCopy(std::string_view pluginFileName) const {
    return path_ + std::string(pluginFileName);
}

}  // namespace brassmill
