#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compile/files/program_folder.h"

// Putting compiled plugins into the folder a server loads them from, each whole or not at all.
namespace brassmill {

// What a deploy tells the user, one line for standard error.
struct DeployNote {
    std::string message;
    bool failed = false;  // the plugin could not be placed: the folder's own file stays as it was
};

// The plugins of one run of compiles, placed into one folder.
class PluginDeployment {
public:
    // Throws UserError "Cannot deploy to the folder \"<full path>\". <reason>" when the folder is
    // missing, is no folder, or no file can be made in it. Our own temporary files that a killed
    // deploy left there are removed.
    PluginDeployment(ProgramFolder programFolder, const std::string& folder);

    // After a compile of the plugin file name: when it left its plugin ready (compiled now, or
    // already compiled), places the compiled plugin into the folder under its own name, unless
    // the file there holds the same bytes already (it is then left alone, its stamp too).
    // `pluginDigest` is the digest (fileDigest's form) of the plugin that compile made or found:
    // the compiled plugin is read once, and only bytes with that digest are placed, so a plugin
    // that another compile of the same name is writing meanwhile never reaches the folder.
    // Nothing else in the folder is touched, and a plugin that is not ready, or not the one the
    // compile left, leaves the folder's file as it was. Tells "Deployed \"NAME.amxx\" to
    // \"<folder>\"." when the plugin was placed, "Cannot deploy \"NAME.amxx\" to \"<folder>\".
    // <reason>" when it could not be written there, "Cannot deploy \"NAME.amxx\" to \"<folder>\".
    // \"<compiled plugin>\" changed after its compile" when the compiled plugin is not the one the
    // compile left ("Cannot open file \"<compiled plugin>\". <reason>" when it could not be read),
    // else nothing.
    std::optional<DeployNote> afterCompile(std::string_view pluginFileName, bool pluginReady,
                                           std::string_view pluginDigest) const;

    // The folder as the messages name it: full, without a closing delimiter.
    const std::string& folder() const { return folder_; }

private:
    ProgramFolder programFolder_;
    std::string normal_;  // full, ending with the delimiter
    std::string folder_;  // as the messages name it
};

}  // namespace brassmill
