#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brassmill {

// Runs one console program to its end, hidden, with no standard input and none of our other
// handles; the first token of the command line names it and the system finds it as usual.
// On true: the program was started and has ended, and `lines` holds its standard output split
// into lines (standard error is drained and thrown away; the exit code is not looked at).
// On false: the program could not be started and `lines` is exactly as it was.
// Every pipe, handle and buffer of the call is released before it returns, on every path.
bool GetConsoleOutput(std::string_view commandLine, std::vector<std::string>& lines);

}  // namespace brassmill
