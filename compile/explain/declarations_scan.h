#pragma once

#include <string>
#include <string_view>
#include <vector>

// The names a Pawn file declares at its top level, found by a light reading of its text: enough
// to say where a symbol comes from, never a check of the code.
namespace brassmill {

struct Declaration {
    enum class Kind {
        Native,
        Forward,
        Stock,
        Function,  // a public or plain function with a body
        Define,
        EnumConstant,  // an enum's name or one of its items
        Constant,      // a const, or a new const
        Variable,      // a global new or static
    };

    std::string name;
    Kind kind = Kind::Native;
    int line = 0;  // 1-based, where the name stands
    // For the function kinds: the head as written from its first word to the closing ')' of its
    // parameters, comments left out and blanks made single, cut short when very long; the file's
    // bytes as they are. Empty for the other kinds.
    std::string head;
};

// True for the kinds that are called with arguments.
bool isFunction(Declaration::Kind kind);

// The top-level declarations of a file's text, in the order they stand. Function bodies, strings,
// character literals and comments are skipped; both sides of an #if count.
std::vector<Declaration> declarationsIn(std::string_view text);

// The parameters of a function head, split at its top-level commas, each trimmed; none for a
// head without parameters.
std::vector<std::string> headParameters(std::string_view head);

}  // namespace brassmill
