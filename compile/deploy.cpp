#include "compile/deploy.h"

#include <filesystem>
#include <utility>

#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"
#include "compile/user_error.h"
#include "compile/utf8_path.h"

namespace brassmill {
namespace {

// The full path without "." or ".." steps and without a closing delimiter (but for a root).
std::string fullFolderPath(const std::string& folder) {
    std::filesystem::path path = pathFromUtf8(absolutePath(folder)).lexically_normal();
    if (!path.has_filename() && path != path.root_path()) {
        path = path.parent_path();
    }
    return utf8FromPath(path);
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

PluginDeployment::PluginDeployment(ProgramFolder programFolder, const std::string& folder)
    : programFolder_(std::move(programFolder)), folder_(fullFolderPath(folder)) {
    if (const auto reason = whyNoFileCanBeMadeIn(folder_)) {
        throw UserError("Cannot deploy to the folder " + inQuotes(folder_) + ". " + *reason);
    }
}

std::optional<DeployNote> PluginDeployment::afterCompile(std::string_view pluginFileName,
                                                         bool pluginReady) const {
    if (!pluginReady) {
        return std::nullopt;
    }
    const std::string name = compiledFileName(pluginFileName);
    const std::string compiled = programFolder_.compiledPlugin(pluginFileName);
    const bool rootFolder = pathDelimiters().find(folder_.back()) != std::string_view::npos;
    const std::string target = folder_ + (rootFolder ? "" : std::string(1, kPathDelimiter)) + name;
    // An unchanged plugin is not written again: the server sees no new file, and its stamp holds.
    if (sameFileContent(compiled, target)) {
        return std::nullopt;
    }
    // On disk before it counts as placed: the server's only copy of a working plugin may be the
    // one it replaces.
    if (const auto failure = copyFileReplacing(compiled, target, Durability::OnDisk)) {
        const std::string what =
            failure->reading ? "Cannot open file " + inQuotes(compiled)
                             : "Cannot deploy " + inQuotes(name) + " to " + inQuotes(folder_);
        return DeployNote{what + ". " + failure->reason, true};
    }
    return DeployNote{"Deployed " + inQuotes(name) + " to " + inQuotes(folder_) + ".", false};
}

}  // namespace brassmill
