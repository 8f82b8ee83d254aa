#include "compile/deploy.h"

#include <filesystem>
#include <utility>

#include "compile/platform/file_services.h"
#include "compile/text/utf8_path.h"
#include "compile/user_error.h"

namespace brassmill {
namespace {

// The folder as messages name it: its normal path without the closing delimiter, but for a root.
std::string shownFolder(const std::string& normal) {
    const std::filesystem::path path = pathFromUtf8(normal);
    return utf8FromPath(path == path.root_path() ? path : path.parent_path());
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

PluginDeployment::PluginDeployment(ProgramFolder programFolder, const std::string& folder)
    : programFolder_(std::move(programFolder)),
      normal_(normalFolder(folder)),
      folder_(shownFolder(normal_)) {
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
    const std::string target = normal_ + name;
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
