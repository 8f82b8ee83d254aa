// brassmill-compile: one compile command of the main window, without the window.
// The log goes to standard output exactly as logs.txt would hold it. Here the command line is
// read and handed to its command (driver/driver_commands.h).
#include <iostream>
#include <optional>
#include <string>

#include "compile/deploy.h"
#include "compile/user_error.h"
#include "driver/console_platform.h"
#include "driver/driver_commands.h"
#include "driver/driver_options.h"
#include "driver/exit_status.h"

int main(int argc, char** argv) {
    // The log is Windows-1251 bytes with CR LF line ends, and pasted source keeps its own.
    brassmill::useBinaryStandardStreams();
    // Standard output that can take no more is reported, as any failed write is, rather than
    // ending the driver silently (and leaving its compilers running).
    brassmill::failWritesToClosedPipes();
    const auto options = brassmill::parseArguments(brassmill::programArguments(argc, argv));
    if (!options) {
        std::cerr << brassmill::kDriverUsage;
        return brassmill::kUsageError;
    }
    if (options->request != brassmill::DriverRequest::Compile) {
        const std::string text = options->request == brassmill::DriverRequest::Help
                                     ? std::string(brassmill::kDriverUsage)
                                     : std::string("brassmill-compile ") + BRASSMILL_VERSION + "\n";
        std::cout << text << std::flush;
        return std::cout ? brassmill::kPluginReady : brassmill::kUserError;
    }
    // A folder that cannot take the plugins is known before anything compiles.
    std::optional<brassmill::PluginDeployment> deployment;
    if (options->deployFolder) {
        try {
            deployment.emplace(options->programFolder, *options->deployFolder);
        } catch (const brassmill::UserError& error) {
            std::cerr << error.what() << '\n';
            return brassmill::kUserError;
        }
    }
    const brassmill::PluginDeployment* const deploy = deployment ? &*deployment : nullptr;
    if (options->watch) {
        return brassmill::compileOnChanges(*options, deploy);
    }
    if (options->all) {
        return brassmill::compileAll(*options, deploy);
    }
    return brassmill::compileSingle(*options, deploy);
}
