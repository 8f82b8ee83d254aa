#pragma once

// The driver's command line: what it asks for, and the usage text that tells how to ask.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/files/program_folder.h"

namespace brassmill {

// How to call the driver, for --help and for a wrong command line.
extern const std::string_view kDriverUsage;

// What the command line asks for: a compile, or one of the texts about the program.
enum class DriverRequest { Compile, Help, Version };

struct DriverOptions {
    DriverRequest request = DriverRequest::Compile;
    ProgramFolder programFolder = ProgramFolder::ofExecutable();
    bool shortBanner = false;
    bool saveLog = false;
    std::optional<std::string> pasteName;
    std::optional<std::string> editorText;
    bool all = false;
    bool watch = false;  // --all, then again on every change
    unsigned jobs = 0;   // a batch's compiles at once; not given: as many as processors
    std::vector<std::string> paths;
    std::optional<std::size_t> explainIn;     // --explain: the explanations' language
    std::optional<std::string> deployFolder;  // --deploy: where each plugin ready goes
};

// The options of the arguments (the program's own name first); nothing when they do not make
// one command. --help or --version anywhere before "--" is all that is asked for.
std::optional<DriverOptions> parseArguments(const std::vector<std::string>& arguments);

}  // namespace brassmill
