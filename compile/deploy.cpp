#include "compile/deploy.h"

#include <filesystem>
#include <utility>

#include "compile/files/source_digest.h"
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

// True when the path is a regular file that holds exactly the bytes (read one byte further, so
// a longer file shows).
bool holdsBytes(const std::string& path, const std::string& bytes) {
    const FileContent there = readFileUpTo(path, bytes.size() + 1);
    return there.status == FileContent::Status::Read && there.bytes == bytes;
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
                                                         bool pluginReady,
                                                         std::string_view pluginDigest) const {
    if (!pluginReady) {
        return std::nullopt;
    }
    const std::string name = compiledFileName(pluginFileName);
    const std::string compiled = programFolder_.compiledPlugin(pluginFileName);
    const std::string target = normal_ + name;
    const std::string cannotDeploy = "Cannot deploy " + inQuotes(name) + " to " + inQuotes(folder_);
    // Read once: the bytes checked are the bytes placed, whatever writes compiled/ meanwhile.
    const FileSnapshot plugin(compiled);
    if (plugin.failure()) {
        return DeployNote{"Cannot open file " + inQuotes(compiled) + ". " + *plugin.failure(),
                          true};
    }
    if (bytesDigest(plugin.bytes()) != pluginDigest) {
        return DeployNote{cannotDeploy + ". " + inQuotes(compiled) + " changed after its compile",
                          true};
    }
    // An unchanged plugin is not written again: the server sees no new file, and its stamp holds.
    if (holdsBytes(target, plugin.bytes())) {
        return std::nullopt;
    }
    // On disk before it counts as placed: the server's only copy of a working plugin may be the
    // one it replaces.
    if (const auto failure = copyFileReplacing(plugin, target, Durability::OnDisk)) {
        return DeployNote{cannotDeploy + ". " + failure->reason, true};
    }
    return DeployNote{"Deployed " + inQuotes(name) + " to " + inQuotes(folder_) + ".", false};
}

}  // namespace brassmill
