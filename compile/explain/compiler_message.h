#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The compiler's errors and warnings as the compile log holds them.
namespace brassmill {

enum class MessageKind {
    Error,       // the compile goes on, but writes no plugin
    FatalError,  // the compile stops at once
    Warning,     // the plugin is still written
};

// An error or warning of the compiler on a log line, behind "// ":
// FILE(LINE) : KIND NNN: TEXT, or FILE(FIRST -- LAST) : ... for a statement over several lines.
struct CompilerMessageLine {
    std::string file;   // as the log names it
    int firstLine = 0;  // 1-based source lines; 0 when the compiler names none or it is too large
    int lastLine = 0;   // firstLine for a message about one line
    MessageKind kind = MessageKind::Error;
    int number = 0;       // 17 for "error 017"
    std::string message;  // from the kind on: "error 017: undefined symbol \"foo\""
    std::string text;     // after the number: "undefined symbol \"foo\""
};

// The error or warning on a log line (UTF-8); nothing for any other line. The file is the
// shortest beginning that a message's "(LINE) : KIND NNN: " follows, so a path may itself hold
// parentheses ("Program Files (x86)"), and a message quoting that shape does not mislead it.
std::optional<CompilerMessageLine> parseCompilerMessage(std::string_view logLine);

// The values the compiler put into a message text for the %s, %d and %ld of its pattern, in
// order; nothing when the text is not of the pattern. A value may itself hold what follows it in
// the pattern (a quote in a quoted name): the first reading that fits the whole text counts.
std::optional<std::vector<std::string>> messageArguments(std::string_view pattern,
                                                         std::string_view text);

}  // namespace brassmill
