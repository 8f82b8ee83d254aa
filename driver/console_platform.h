#pragma once

// What a console program of ours needs of its platform beyond the standard library: its
// arguments as UTF-8, and standard streams that pass bytes unchanged.
#include <string>
#include <vector>

namespace brassmill {

// The program's arguments in UTF-8, the program's own name first. On Windows they are taken
// from the wide command line, as the ANSI ones lose letters outside the code page.
std::vector<std::string> programArguments(int argc, char** argv);

// The standard streams read and write bytes as they are: no CR LF translation.
void useBinaryStandardStreams();

// A write to a pipe whose reader has gone fails with an error instead of ending the program
// (POSIX's SIGPIPE; a Windows program gets the error anyway).
void failWritesToClosedPipes();

}  // namespace brassmill
