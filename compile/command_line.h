#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brassmill {

// Splits one command line into arguments by the usual rules: blanks (space, tab) separate
// arguments, double quotes group text holding blanks and are removed. A backslash is an ordinary
// character, so folder paths survive. "" gives an empty argument.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

}  // namespace brassmill
