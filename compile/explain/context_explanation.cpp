/*
 * Turns six compiler messages (1, 17, 35, 88, 100 and 217) into a longer hint drawn from the
 * source file and the include folders. contextExplanation reads the named file into one SourceFile
 * and hands it, by message number, to an explain function, which picks the facts and fills
 * contextText entries for the language index. An empty string means "nothing to add" throughout,
 * so each explain function gives up early when a fact is absent. Lines and declaration sites are
 * passed around as views and pointers, so the SourceFile, the declaration list and the index have
 * to live until the text is built. contextExplainer binds the places to that call.
 */
#include "compile/explain/context_explanation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "compile/explain/context_texts.h"
#include "compile/explain/declarations_index.h"
#include "compile/explain/include_places.h"
#include "compile/explain/source_text.h"
#include "compile/files/include_scan.h"
#include "compile/platform/system_services.h"
#include "compile/text/ascii_case.h"
#include "compile/text/windows_1251.h"

namespace brassmill {
namespace {

// A line quoted in an explanation is cut here: it is a reminder, the editor shows the rest.
constexpr std::size_t kLongestQuote = 120;
// Enough names to choose from; more would bury the right one.
constexpr std::size_t kMostSuggestions = 3;

// The file the message names, read once within bounds; no text when it cannot be read or is
// binary.
struct SourceFile {
    // In the body `path` is the parameter, which hides the member of the same name; both hold the
    // same value there.
    explicit SourceFile(const std::string& path) : path(path) {
        std::optional<std::string> bytes = readFileStart(path);
        if (bytes && !looksBinary(*bytes)) {
            text = std::move(*bytes);
        }
    }

    // The view is cut from `text`, so it must not be used after this SourceFile is gone. Without
    // text there is no line, which lets callers test this one result instead of checking `text` as
    // well.
    std::optional<std::string_view> line(int number) const {
        return text ? lineOfText(*text, number) : std::nullopt;
    }

    // Kept even when the file could not be read: the search for include folders needs it, and
    // functionIn hands out its address.
    std::string path;
    // Test it before dereferencing; a successful line() proves it is set.
    std::optional<std::string> text;
};

// Text from the author's files as UTF-8, cut to a readable length.
std::string quoted(std::string_view bytes) {
    // Indentation goes first so that it does not use up the quote's length; a blank text becomes
    // an empty quote.
    const auto first = bytes.find_first_not_of(" \t");
    bytes = first == std::string_view::npos ? std::string_view() : bytes.substr(first);
    std::string text = decodeUtf8OrWindows1251(bytes.substr(0, kLongestQuote));
    // The length is counted in bytes after the indentation is gone: 120 bytes are quoted whole,
    // 121 give the first 120 and "...".
    if (bytes.size() > kLongestQuote) {
        text += "...";
    }
    return text;
}

// No parts give an empty string, which explainCall relies on to say that it found no declaration.
std::string joinLines(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : "\n") + part;
    }
    return text;
}

// The name of an include file as an #include writes it: without its folder and ".inc".
std::string includeName(std::string_view path) {
    std::string name(fileNameOfPath(path));
    // The ending is matched in any case, so "Fun.INC" gives "Fun". A file called just ".inc" keeps
    // its name, as cutting it would leave nothing.
    if (name.size() > 4 && lowerAscii(name.substr(name.size() - 4)) == ".inc") {
        name.resize(name.size() - 4);
    }
    return name;
}

// --- 100: cannot read from file ---

// The directive the message is about, from its line: whether it was <name> or "name" decides
// where the compiler looked. Failing that, one with the name anywhere in the file; failing that,
// "name", which is looked for in the most places.
IncludeDirective directiveOf(const std::string& written, const SourceFile& source, int line) {
    // The order matters: if the file includes the same name in both forms, the directive on the
    // message's own line must win. Both entries are empty when the source has no text, and the
    // fallback below is used.
    for (const std::optional<std::string_view> text :
         {source.line(line), std::optional<std::string_view>(source.text)}) {
        if (!text) {
            continue;
        }
        for (const IncludeDirective& directive : includeDirectives(*text)) {
            if (directive.name == written) {
                return directive;
            }
        }
    }
    return IncludeDirective{written, false, false};
}

// The parts are in reading order: the lead-in, one line for each folder, files with a near name,
// and last where to put the missing file.
std::string explainMissingInclude(const std::string& written, const SourceFile& source, int line,
                                  const ExplainPlaces& places, std::size_t language) {
    if (written.empty()) {
        return {};
    }
    const IncludeDirective directive = directiveOf(written, source, line);
    const std::vector<std::string> folders = foldersLookedIn(directive, source.path, places);
    std::vector<std::string> parts{contextText(ContextText::LookedIn, language, {written})};
    for (const std::string& folder : folders) {
        parts.push_back("  `" + folder + "`");
    }
    for (const NearFile& file : nearIncludeFiles(written, folders, kMostSuggestions)) {
        parts.push_back(
            contextText(ContextText::FoundNear, language, {file.name, file.folder, written}));
    }
    // Only the file name is searched for a dot, so one in a folder does not count: "v1.8/fun"
    // becomes "v1.8/fun.inc", while "fun.inc" stays as it is.
    const bool hasExtension = fileNameOfPath(written).find('.') != std::string_view::npos;
    parts.push_back(
        contextText(ContextText::PutFile, language,
                    {written + (hasExtension ? "" : ".inc"), folderToPutIn(folders, places)}));
    return joinLines(parts);
}

// --- 017: undefined symbol ---

bool sourceIncludes(const SourceFile& source, const std::string& name) {
    // A source that could not be read counts as not including the file, so the caller then advises
    // adding the include.
    if (!source.text) {
        return false;
    }
    for (const IncludeDirective& directive : includeDirectives(*source.text)) {
        // Both sides are compared without folder, ".inc" and case, so an include of "Fun.inc"
        // matches the name "fun".
        if (lowerAscii(includeName(directive.name)) == lowerAscii(name)) {
            return true;
        }
    }
    return false;
}

// Names near the symbol, the source's own first: a typo is most often of the author's own name.
std::vector<std::string> nearNames(const std::string& symbol, const SourceFile& source,
                                   const DeclarationsIndex& index) {
    std::vector<std::string> names;
    const std::size_t limit = nearLimit(symbol);
    if (source.text) {
        for (const Declaration& declaration : declarationsIn(*source.text)) {
            const std::size_t distance = nameDistance(symbol, declaration.name, limit);
            // Distance 0 is the symbol itself, which is no suggestion. Names are taken in the
            // order the source declares them, not nearest first, so the first three that fit fill
            // the list.
            if (distance > 0 && distance <= limit &&
                std::find(names.begin(), names.end(), declaration.name) == names.end() &&
                names.size() < kMostSuggestions) {
                names.push_back(declaration.name);
            }
        }
    }
    // The index is asked for the full number although fewer places may be free, because some of
    // its names can already be in the list.
    for (std::string& name : index.namesNear(symbol, kMostSuggestions)) {
        if (names.size() < kMostSuggestions &&
            std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// A declaration found in an include file decides the answer: one text if the source includes that
// file already, another that also passes the include's name if it does not. Similar names are
// looked for only when there is no exact match.
std::string explainUndefinedSymbol(const std::string& symbol, const SourceFile& source,
                                   const ExplainPlaces& places, std::size_t language) {
    if (symbol.empty()) {
        return {};
    }
    // A DeclarationSite holds pointers instead of copies, so the index stays a named local that
    // outlives `site`.
    const DeclarationsIndex index(includeFolders(places));
    if (const std::optional<DeclarationSite> site = index.find(symbol)) {
        const std::string fileName(fileNameOfPath(*site->path));
        const std::string line = std::to_string(site->declaration->line);
        const std::string name = includeName(*site->path);
        if (sourceIncludes(source, name)) {
            return contextText(ContextText::DeclaredIncluded, language, {symbol, fileName, line});
        }
        return contextText(ContextText::DeclaredAdd, language, {symbol, fileName, line, name});
    }
    const std::vector<std::string> names = nearNames(symbol, source, index);
    if (names.empty()) {
        return {};
    }
    std::string list;
    for (const std::string& name : names) {
        // The first name gets only its backquote, later ones the language's "or" text before it,
        // so the list reads as `a`, that text, `b`.
        list += (list.empty() ? "`" : contextText(ContextText::Or, language) + "`") + name + "`";
    }
    return contextText(ContextText::DidYouMean, language, {list});
}

// --- 088 and 035: the declaration of the function called ---

bool isStatementWord(std::string_view word) {
    // These words can stand before '(' without being a function call, as in `if (x)` or `return
    // (x)`.
    static constexpr std::array<std::string_view, 12> kWords = {
        "if",    "while",   "for",     "switch", "return", "sizeof",
        "tagof", "defined", "charsof", "assert", "else",   "do"};
    return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

// The names called on a line, in order, each once: a name followed by '(' outside strings.
std::vector<std::string> calledNames(std::string_view code) {
    // Nested calls count too: `set(get(1), get(2))` gives "set" and then "get" once.
    std::vector<std::string> names;
    char quote = '\0';
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quote != '\0') {
            // '^' escapes the next character, so that one is skipped; otherwise the quote in `^"`
            // would seem to close the string. `c` is still '^' on the next line, so the quote
            // stays open.
            i += c == '^' ? 1 : 0;
            quote = c == quote ? '\0' : quote;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        const auto isName = [](char n) {
            return (n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z') || (n >= '0' && n <= '9') ||
                   n == '_' || n == '@';
        };
        // A name starts only where no name character stands before it and never with a digit. In
        // `2abc(` the '2' is refused as a digit and the letters after it because a name character
        // precedes them.
        if (!isName(c) || (i > 0 && isName(code[i - 1])) || (c >= '0' && c <= '9')) {
            continue;
        }
        std::size_t end = i;
        while (end < code.size() && isName(code[end])) {
            ++end;
        }
        // Blanks may separate a name from its '(', so `foo (1)` is a call as well.
        std::size_t after = end;
        while (after < code.size() && (code[after] == ' ' || code[after] == '\t')) {
            ++after;
        }
        const std::string name(code.substr(i, end - i));
        if (after < code.size() && code[after] == '(' && !isStatementWord(name) &&
            std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
        // The loop's own increment then goes on at `end`, the first character after the name.
        i = end - 1;
    }
    return names;
}

// The result points into `declarations` and at `path`, so both must outlive it; passing a
// temporary for either would leave it dangling. The first function of that name wins.
std::optional<DeclarationSite> functionIn(const std::vector<Declaration>& declarations,
                                          const std::string& path, const std::string& name) {
    for (const Declaration& declaration : declarations) {
        if (declaration.name == name && isFunction(declaration.kind)) {
            return DeclarationSite{&declaration, &path};
        }
    }
    return std::nullopt;
}

// Every function called on the line that has a known declaration gets its own entry, so a line
// with nested calls can yield several.
std::string explainCall(int number, const std::vector<std::string>& arguments,
                        const SourceFile& source, int line, const ExplainPlaces& places,
                        std::size_t language) {
    const std::optional<std::string_view> text = source.line(line);
    if (!text) {
        return {};
    }
    int argument = 0;
    // Only message 35 carries an argument number. When it cannot be parsed `argument` stays 0, and
    // the range check below then drops the parameter line.
    if (number == 35 && !arguments.empty()) {
        std::from_chars(arguments[0].data(), arguments[0].data() + arguments[0].size(), argument);
    }
    // Dereferencing is allowed here because source.line() gave a line, which it does only when the
    // text is there. The vector must be a named local, as the sites found in it point to its
    // elements.
    const std::vector<Declaration> own = declarationsIn(*source.text);
    const DeclarationsIndex index(includeFolders(places));
    std::vector<std::string> parts;
    for (const std::string& name : calledNames(codeOfLine(*text))) {
        // The source's own function goes before one of the same name in an include file. A name
        // declared in neither is passed over.
        std::optional<DeclarationSite> site = functionIn(own, source.path, name);
        site = site ? site : index.findFunction(name);
        if (!site) {
            continue;
        }
        const Declaration& declaration = *site->declaration;
        parts.push_back(
            contextText(ContextText::DeclarationAt, language,
                        {name, fileNameOfPath(*site->path), std::to_string(declaration.line),
                         decodeUtf8OrWindows1251(declaration.head)}));
        const std::vector<std::string> parameters = headParameters(declaration.head);
        // The compiler's number is 1-based: argument 2 is parameters[1]. A function with fewer
        // parameters gets no such line.
        if (argument >= 1 && static_cast<std::size_t>(argument) <= parameters.size()) {
            parts.push_back(contextText(ContextText::ArgumentIs, language,
                                        {arguments[0], quoted(parameters[argument - 1])}));
        }
    }
    // The advice to compare makes sense only with a declaration above it, so it never stands
    // alone.
    if (!parts.empty() && number == 88) {
        parts.push_back(contextText(ContextText::CompareCall, language));
    }
    return joinLines(parts);
}

// --- 217 and 001: the line before ---

// The nearest line above `line` that holds code, and its number.
std::optional<std::pair<int, std::string_view>> lineBefore(const SourceFile& source, int line) {
    for (int number = line - 1; number >= 1; --number) {
        const std::optional<std::string_view> text = source.line(number);
        if (text && !codeOfLine(*text).empty() &&
            codeOfLine(*text).find_first_not_of(" \t") != std::string_view::npos) {
            return std::pair{number, *text};
        }
    }
    return std::nullopt;
}

// Both flags set means mixed indentation, neither means the line is not indented.
struct Indent {
    bool tabs = false;
    bool spaces = false;
};

Indent indentOf(std::string_view line) {
    Indent indent;
    for (const char c : line) {
        if (c != ' ' && c != '\t') {
            break;
        }
        indent.tabs = indent.tabs || c == '\t';
        indent.spaces = indent.spaces || c == ' ';
    }
    return indent;
}

std::string explainIndentation(const SourceFile& source, int line, std::size_t language) {
    const std::optional<std::string_view> text = source.line(line);
    const auto before = lineBefore(source, line);
    if (!text || !before) {
        return {};
    }
    const Indent current = indentOf(*text);
    const Indent previous = indentOf(before->second);
    // Mixed indentation is tested before the two lines are compared, since the comparison expects
    // at most one flag for each. If both lines are mixed, the message's own line is the one named.
    if (current.tabs && current.spaces) {
        return contextText(ContextText::MixedIndent, language, {std::to_string(line)});
    }
    if (previous.tabs && previous.spaces) {
        return contextText(ContextText::MixedIndent, language, {std::to_string(before->first)});
    }
    if (current.tabs == previous.tabs || current.spaces == previous.spaces) {
        return {};  // one kind throughout, or one of the lines not indented
    }
    // Exactly one flag is set in each line by now, so "not tabs" does mean spaces.
    const auto kind = [&](const Indent& indent) {
        return contextText(indent.tabs ? ContextText::WithTabs : ContextText::WithSpaces, language);
    };
    return contextText(
        ContextText::Indentation, language,
        {std::to_string(line), kind(current), std::to_string(before->first), kind(previous)});
}

// The text must start at its first word, without blanks before it. That word is compared whole, so
// `format(x)` is not taken for "for".
bool startsBlockHead(std::string_view code) {
    static constexpr std::array<std::string_view, 10> kHeads = {
        "if", "else", "for", "while", "switch", "do", "public", "stock", "native", "forward"};
    std::size_t end = 0;
    // The cast is needed because isalnum is undefined for negative values, which bytes above 127
    // are where char is signed.
    while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) != 0 ||
                                 code[end] == '_' || code[end] == '@')) {
        ++end;
    }
    return std::find(kHeads.begin(), kHeads.end(), code.substr(0, end)) != kHeads.end();
}

std::string explainMissingSemicolon(const std::vector<std::string>& arguments,
                                    const SourceFile& source, int line, std::size_t language) {
    // The first argument is the token the compiler expected; only a missing ';' is explained.
    if (arguments.empty() || arguments[0] != ";") {
        return {};
    }
    // The line to blame is the nearest code above the message's line, not that line itself.
    const auto before = lineBefore(source, line);
    if (!before) {
        return {};
    }
    const std::string_view code = codeOfLine(before->second);
    // lineBefore returns only lines with code in them, so the search finds a character and front()
    // and back() below have something to read.
    const std::string_view trimmed = code.substr(code.find_first_not_of(" \t"));
    // A directive, an open block, a statement that goes on over the line's end, and the head
    // of a block or a function need no ';'.
    constexpr std::string_view kGoesOn = ";{},([=+-*/%&|^<>!?:";
    // `x = y +` is ruled out by its last character and `if (x)` by its first word, whereas `new x
    // = 5` passes all the tests and is quoted as lacking its ';'.
    if (trimmed.front() == '#' || kGoesOn.find(trimmed.back()) != std::string_view::npos ||
        startsBlockHead(trimmed)) {
        return {};
    }
    return contextText(ContextText::MissingSemicolon, language,
                       {std::to_string(before->first), quoted(trimmed)});
}

}  // namespace

std::string contextExplanation(int number, const std::vector<std::string>& arguments,
                               const std::string& file, int line, const ExplainPlaces& places,
                               std::size_t language) {
    // `first` is a reference, so the fallback has to be a named string that lives as long as it
    // does.
    const std::string empty;
    const std::string& first = arguments.empty() ? empty : arguments.front();
    // An explanation only adds to a message: a file system fault while building one (a path
    // that cannot be converted, say) leaves the message as it is, unexplained.
    try {
        // Built inside the try block, so that a fault while reading the file is caught too.
        const SourceFile source(file);
        switch (number) {
            case 1:
                return explainMissingSemicolon(arguments, source, line, language);
            case 17:
                return explainUndefinedSymbol(first, source, places, language);
            case 35:
            case 88:
                return explainCall(number, arguments, source, line, places, language);
            case 100:
                return explainMissingInclude(first, source, line, places, language);
            case 217:
                return explainIndentation(source, line, language);
            default:
                return {};
        }
    } catch (const std::exception&) {
        return {};
    }
}

ContextExplainer contextExplainer(ExplainPlaces places) {
    // The closure owns its places, so it can outlive the caller's copy. It keeps nothing else
    // between calls: the source is read afresh each time, and a file changed meanwhile is
    // explained as it is now.
    return [places = std::move(places)](int number, const std::vector<std::string>& arguments,
                                        const std::string& file, int line, std::size_t language) {
        return contextExplanation(number, arguments, file, line, places, language);
    };
}

}  // namespace brassmill
