#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "compile/explain/explain_message.h"
#include "compile/files/program_folder.h"

// Explanations of compiler messages that look into the author's own files: the folders an
// include was looked for in, where a symbol is declared, the line before an error.
namespace brassmill {

// Where a compile ran: its program folder, and the folder the compiler was given with -i (the
// picked source's folder; empty for a pasted source).
struct ExplainPlaces {
    ProgramFolder programFolder;
    std::string pickedSourceFolder;
};

// What the author's files add to the explanation of one compiler message, in the language (0
// Russian, 1 English, 2 Ukrainian); empty when there is nothing to add. `arguments` are the
// values of the message's %s and %d in order; `file` is the full path of the file the message
// names, `line` its 1-based line (0 for none). Files are read within bounds, so a huge or binary
// file costs little; safe to call from any thread.
std::string contextExplanation(int number, const std::vector<std::string>& arguments,
                               const std::string& file, int line, const ExplainPlaces& places,
                               std::size_t language);

// contextExplanation for the messages of compiles in these places, in the form the explanations
// take it.
ContextExplainer contextExplainer(ExplainPlaces places);

}  // namespace brassmill
