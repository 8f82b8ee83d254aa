#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// The sentences of the explanations built from the author's files, in the interface's languages
// (0 Russian, 1 English, 2 Ukrainian); UTF-8.
namespace brassmill {

enum class ContextText {
    LookedIn,          // %1 the name as written; a list of folders follows
    PutFile,           // %1 the file name, %2 the folder
    FoundNear,         // %1 the file found, %2 its folder, %3 the name as written
    DeclaredAdd,       // %1 the symbol, %2 the include file, %3 its line, %4 the include's name
    DeclaredIncluded,  // %1 the symbol, %2 the include file, %3 its line
    DidYouMean,        // %1 the names, joined with Or
    Or,
    DeclarationAt,  // %1 the function, %2 its file, %3 its line, %4 its head
    ArgumentIs,     // %1 the argument's number, %2 that parameter
    CompareCall,
    MissingSemicolon,  // %1 the line's number, %2 its text
    Indentation,       // %1 the line, %2 its indent, %3 the line before, %4 that one's indent
    MixedIndent,       // %1 the line whose indent mixes both
    WithTabs,
    WithSpaces,
};

// The sentence in the language (English for one out of range), its %1.. %9 replaced in order
// by the values.
std::string contextText(ContextText which, std::size_t language,
                        std::initializer_list<std::string_view> values = {});

}  // namespace brassmill
