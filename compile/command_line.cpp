/*
 * Splits a command line at unquoted blanks and tabs in one pass; quotes are dropped and
 * backslashes kept as ordinary characters.
 */
#include "compile/command_line.h"

namespace brassmill {

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char ch : commandLine) {
        if (ch == '"') {
            // Quotes may open inside an argument: a"b c"d gives the single argument ab cd.
            quoted = !quoted;
            inArgument = true;  // "" is an argument of its own, even empty
        } else if ((ch == ' ' || ch == '\t') && !quoted) {
            if (inArgument) {
                arguments.push_back(std::move(current));
                // A moved-from string has unspecified content.
                current.clear();
                inArgument = false;
            }
        } else {
            current += ch;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

}  // namespace brassmill
