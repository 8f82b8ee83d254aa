#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "compile/explain/compiler_message.h"
#include "compile/run/compile_log.h"

// A compiler message explained to a beginner: what it means and what to do, in a language of the
// interface, and what the author's own files tell about it where something can look at them.
namespace brassmill {

// What the author's own files add to a message's explanation (UTF-8), or empty when they add
// nothing. Given the message's number, the values of its text's %s and %d (empty when the text is
// not the compiler's usual one), the file it names (the user's file where the caller knows it),
// its 1-based line (0 when none) and the language.
using ContextExplainer =
    std::function<std::string(int number, const std::vector<std::string>& arguments,
                              const std::string& file, int line, std::size_t language)>;

// The explanation of the message in the language (kRussian, kEnglish, kUkrainian): ours for its
// number, then, on a line of its own, what `context` adds. Empty for a message we have no text
// for.
std::string explainMessage(const CompilerMessageLine& message, std::size_t language,
                           const ContextExplainer& context = {});

// Each message of a log that has an explanation, for a reader beside the log: the log's line,
// then each line of its explanation behind two blanks, every line ending in "\n". Empty when no
// message of the log has one.
std::string explainLogMessages(const LogLines& lines, std::size_t language,
                               const ContextExplainer& context = {});

}  // namespace brassmill
