/*
 * Finds what a source text declares without compiling it, and splits a function's head into its
 * parameters. declarationsIn runs two passes: Tokenizer turns the text into tokens and notes
 * #define names, then Parser walks the tokens outside braces and records functions, variables,
 * constants and enum items. The two lists are then merged by line. Tokens are views into the text,
 * so the text must outlive both passes. Broken source is read as far as it goes: unclosed
 * comments, literals and brackets have a defined end.
 */
#include "compile/explain/declarations_scan.h"

#include <array>

namespace brassmill {
namespace {

// Longer heads are cut: an explanation quotes a head, it does not reproduce a file.
constexpr std::size_t kLongestHead = 240;

// The line end is left out on purpose: Tokenizer must see it to count lines and to know where a
// directive may start.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@';
}

bool isNameCharacter(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// The offset lets Parser cut a whole head out of the text, with the blanks and comments that the
// tokens leave out. A token does not reach over a line end, so its line is also the one it starts
// on.
struct Token {
    enum class Type { Name, Literal, Mark };
    Type type = Type::Mark;
    std::string_view text;
    std::size_t offset = 0;
    int line = 1;
};

// Splits the text into names, literals and single marks, leaving out comments and preprocessor
// lines; the names #define gives are noted on the way.
class Tokenizer {
public:
    Tokenizer(std::string_view text, std::vector<Token>& tokens, std::vector<Declaration>& out)
        : text_(text), tokens_(tokens), out_(out) {}

    void run() {
        bool lineStart = true;  // only blanks and comments since the last line end
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (c == '\n') {
                ++line_;
                lineStart = true;
                ++i_;
            } else if (isBlank(c)) {
                ++i_;
            } else if (c == '/' && next() == '/') {
                skipToLineEnd();
            } else if (c == '/' && next() == '*') {
                skipBlockComment();
            } else if (c == '#' && lineStart) {
                // A '#' after other code on its line is taken as a plain mark. Blanks and comments
                // before it leave lineStart set.
                directive();
            } else {
                lineStart = false;
                token(c);
            }
        }
    }

private:
    char next() const { return i_ + 1 < text_.size() ? text_[i_ + 1] : '\0'; }

    void skipToLineEnd() {
        const auto end = text_.find('\n', i_);
        i_ = end == std::string_view::npos ? text_.size() : end;
    }

    void skipBlockComment() {
        const auto end = text_.find("*/", i_ + 2);
        const std::size_t after = end == std::string_view::npos ? text_.size() : end + 2;
        for (std::size_t k = i_; k < after; ++k) {
            line_ += text_[k] == '\n' ? 1 : 0;
        }
        i_ = after;
    }

    // A string or character literal ends at its quote or, unclosed, at the line's end. AMX Mod X
    // escapes with '^'.
    void skipLiteral(char quote) {
        ++i_;
        while (i_ < text_.size() && text_[i_] != quote && text_[i_] != '\n') {
            // An escape takes the next character with it, so "^"" does not end a string. Before a
            // line end it moves by one only, so that the line end is still seen and counted. A '^'
            // as the very last character leaves i_ one past the size, which the i_ < size tests
            // and substr allow for.
            i_ += text_[i_] == '^' && next() != '\n' ? 2 : 1;
        }
        if (i_ < text_.size() && text_[i_] == quote) {
            ++i_;
        }
    }

    void token(char c) {
        const std::size_t start = i_;
        Token::Type type = Token::Type::Mark;
        if (c == '"' || c == '\'') {
            type = Token::Type::Literal;
            skipLiteral(c);
        } else if (isNameStart(c)) {
            type = Token::Type::Name;
            while (i_ < text_.size() && isNameCharacter(text_[i_])) {
                ++i_;
            }
        } else if (c >= '0' && c <= '9') {
            type = Token::Type::Literal;
            // Name characters and dots belong to the number, so 0x1F and 1.5 are one token each,
            // and no name is seen in the "x1F".
            while (i_ < text_.size() && (isNameCharacter(text_[i_]) || text_[i_] == '.')) {
                ++i_;
            }
        } else {
            // Marks are one character long: "==" becomes two tokens, which the reading of
            // operators in Parser counts on.
            ++i_;
        }
        tokens_.push_back({type, text_.substr(start, i_ - start), start, line_});
    }

    // A preprocessor line, with its continuations: only #define's name matters.
    void directive() {
        ++i_;
        while (i_ < text_.size() && isBlank(text_[i_])) {
            ++i_;
        }
        const std::size_t word = i_;
        while (i_ < text_.size() && isNameCharacter(text_[i_])) {
            ++i_;
        }
        if (text_.substr(word, i_ - word) == "define") {
            while (i_ < text_.size() && isBlank(text_[i_])) {
                ++i_;
            }
            const std::size_t name = i_;
            while (i_ < text_.size() && isNameCharacter(text_[i_])) {
                ++i_;
            }
            if (i_ > name && isNameStart(text_[name])) {
                // Recorded before the rest of the directive is skipped, so the line is that of the
                // name even when the definition continues on further lines. For a macro with
                // parameters the name ends at its '('.
                out_.push_back({std::string(text_.substr(name, i_ - name)),
                                Declaration::Kind::Define,
                                line_,
                                {}});
            }
        }
        // Stops at the line end without taking it, so that run counts it. Literals are skipped
        // whole, so a "//" inside a string does not pass for a comment.
        while (i_ < text_.size() && text_[i_] != '\n') {
            const char c = text_[i_];
            if (c == '/' && next() == '*') {
                skipBlockComment();
            } else if (c == '/' && next() == '/') {
                skipToLineEnd();
            } else if (c == '"' || c == '\'') {
                skipLiteral(c);
            } else if (c == '\\' && text_.substr(i_ + 1).starts_with("\n")) {
                // The line end is consumed here and run will not see it, so it is counted by hand;
                // otherwise the lines of later declarations would be too low.
                ++line_;
                i_ += 2;
            } else if (c == '\\' && text_.substr(i_ + 1).starts_with("\r\n")) {
                ++line_;
                i_ += 3;
            } else {
                ++i_;
            }
        }
    }

    std::string_view text_;
    std::vector<Token>& tokens_;
    std::vector<Declaration>& out_;
    std::size_t i_ = 0;
    int line_ = 1;
};

// These words open or qualify a declaration, and isPlainName refuses them as declared names. Words
// used inside function bodies are not needed, since Parser skips what stands in braces.
bool isKeyword(std::string_view name) {
    static constexpr std::array<std::string_view, 9> kKeywords = {
        "native", "forward", "stock", "public", "static", "new", "const", "enum", "operator"};
    for (const std::string_view keyword : kKeywords) {
        if (name == keyword) {
            return true;
        }
    }
    return false;
}

// The head's text with comments left out and blanks made single, cut short when very long.
std::string cleanHead(std::string_view raw) {
    std::string out;
    bool blank = false;
    // One step may add a blank and a character, so out can pass the bound by one; hence the >=
    // after the loop.
    for (std::size_t i = 0; i < raw.size() && out.size() < kLongestHead; ++i) {
        const char c = raw[i];
        if (c == '/' && i + 1 < raw.size() && (raw[i + 1] == '/' || raw[i + 1] == '*')) {
            const bool line = raw[i + 1] == '/';
            const auto end = raw.find(line ? "\n" : "*/", i + 2);
            // The loop's ++i still follows: for a line comment it passes the line end, for a block
            // comment i rests on the closing '/' and it passes that. The comment counts as a
            // blank, so the words around it do not run together.
            i = end == std::string_view::npos ? raw.size() : end + (line ? 0 : 1);
            blank = true;
            continue;
        }
        if (isBlank(c) || c == '\n') {
            blank = true;
            continue;
        }
        // A blank is held back until the next character shows whether it is wanted, which also
        // drops blanks at the end. "native  foo( a , b )" becomes "native foo(a, b)".
        if (blank && !out.empty() && out.back() != '(' && c != ')' && c != ',') {
            out += ' ';
        }
        blank = false;
        out += c;
    }
    if (out.size() >= kLongestHead) {
        out += "...";
    }
    return out;
}

// Walks the tokens by index: the reading methods take the index where they start and return the
// one where reading goes on. isMark and isName answer false past the end, so looking ahead needs
// no bounds test. Each step must return a larger index than it was given, or run would not end.
class Parser {
public:
    Parser(std::string_view text, const std::vector<Token>& tokens, std::vector<Declaration>& out)
        : text_(text), t_(tokens), out_(out) {}

    void run() {
        int depth = 0;
        bool statementStart = true;
        std::size_t i = 0;
        while (i < t_.size()) {
            if (isMark(i, '{')) {
                ++depth;
                statementStart = false;
                ++i;
            } else if (isMark(i, '}')) {
                // A stray '}' leaves the depth at 0; below that, later declarations would be
                // misjudged.
                depth = depth > 0 ? depth - 1 : 0;
                statementStart = depth == 0;
                ++i;
            } else if (depth > 0) {
                ++i;
            } else if (isMark(i, ';')) {
                statementStart = true;
                ++i;
            } else if (isName(i) && isKeyword(t_[i].text)) {
                // A keyword is followed even when no statement start was seen, so reading recovers
                // after a missing ';'. For a function with a body it stops before the '{', and the
                // depth count then skips the body.
                i = declaration(i);
                statementStart = true;
            } else if (isName(i) && statementStart) {
                i = plainFunction(i);
                statementStart = false;
            } else {
                statementStart = false;
                ++i;
            }
        }
    }

private:
    bool isMark(std::size_t i, char c) const {
        return i < t_.size() && t_[i].type == Token::Type::Mark && t_[i].text[0] == c;
    }
    bool isName(std::size_t i) const { return i < t_.size() && t_[i].type == Token::Type::Name; }
    bool isPlainName(std::size_t i) const { return isName(i) && !isKeyword(t_[i].text); }

    // Past a tag such as Float: or _: when one stands at i.
    std::size_t skipTag(std::size_t i) const { return isName(i) && isMark(i + 1, ':') ? i + 2 : i; }

    // The token after the bracket that closes the one at i, at most the end.
    std::size_t afterClosing(std::size_t i) const {
        // One count serves all three kinds of bracket. For "(a[3])" it goes 1, 2, 1, 0, and the
        // index after the ')' is returned; brackets that never close give the end of the tokens.
        int nesting = 0;
        for (; i < t_.size(); ++i) {
            if (isMark(i, '(') || isMark(i, '[') || isMark(i, '{')) {
                ++nesting;
            } else if ((isMark(i, ')') || isMark(i, ']') || isMark(i, '}')) && --nesting <= 0) {
                return i + 1;
            }
        }
        return t_.size();
    }

    // The head runs from token headStart up to, but not including, headEnd, so headEnd must lie
    // beyond headStart. Kinds other than functions get an empty head. The line is that of the
    // name, which may stand below the first keyword.
    void add(std::size_t nameToken, Declaration::Kind kind, std::size_t headStart,
             std::size_t headEnd) {
        std::string head;
        if (isFunction(kind)) {
            const std::size_t from = t_[headStart].offset;
            const std::size_t to = t_[headEnd - 1].offset + t_[headEnd - 1].text.size();
            head = cleanHead(text_.substr(from, to - from));
        }
        out_.push_back({std::string(t_[nameToken].text), kind, t_[nameToken].line, head});
    }

    // A declaration that starts with a keyword at i; returns where the reading goes on.
    std::size_t declaration(std::size_t i) {
        const std::string_view first = t_[i].text;
        if (first == "enum") {
            return enumeration(i + 1);
        }
        bool stock = false;
        bool constant = false;
        bool variable = false;
        std::size_t p = i;
        // Takes the qualifiers in whatever order they come, as in "static stock const". It stops
        // at enum and operator, which need a reading of their own.
        while (isName(p) && isKeyword(t_[p].text) && t_[p].text != "enum" &&
               t_[p].text != "operator") {
            stock = stock || t_[p].text == "stock";
            constant = constant || t_[p].text == "const";
            variable = variable || t_[p].text == "new";
            ++p;
        }
        // The tag of the result stands before the name: in "native Float:foo(a)" the name is foo.
        const std::size_t name = skipTag(p);
        if (isName(name) && t_[name].text == "operator") {
            std::size_t open = name + 1;
            // An operator's sign is several marks, so the '(' is looked for a few tokens on: in
            // "operator==(" it is the third after the word. Operators are passed over without
            // being recorded.
            while (open < t_.size() && open < name + 4 && !isMark(open, '(')) {
                ++open;
            }
            return isMark(open, '(') ? afterClosing(open) : name + 1;
        }
        // After "new" a name is read as a variable even when a '(' follows.
        if (isPlainName(name) && isMark(name + 1, '(') && !variable) {
            const std::size_t end = afterClosing(name + 1);
            Declaration::Kind kind = stock ? Declaration::Kind::Stock : Declaration::Kind::Function;
            // A leading native or forward decides the kind whatever qualifiers follow; otherwise
            // "stock" anywhere among them gives Stock, and the rest, such as public, give
            // Function.
            if (first == "native") {
                kind = Declaration::Kind::Native;
            } else if (first == "forward") {
                kind = Declaration::Kind::Forward;
            }
            add(name, kind, i, end);
            return end;
        }
        // Without a name and '(' there is no head to record, and what follows must not be taken
        // for a variable.
        if (first == "native" || first == "forward") {
            return p;
        }
        return variables(p, constant ? Declaration::Kind::Constant : Declaration::Kind::Variable);
    }

    // new a, Float:b[3] = {...}, c; the list ends at ';' or where another declaration starts.
    std::size_t variables(std::size_t p, Declaration::Kind kind) {
        // Each round reads one name of the list. "new a, Float:b[3] = {1.0, 2.0, 3.0}, c;" records
        // a, b and c.
        for (;;) {
            while (isName(p) && t_[p].text == "const") {
                ++p;
            }
            p = skipTag(p);
            if (!isPlainName(p)) {
                return p;
            }
            add(p, kind, p, p + 1);
            ++p;
            // Skips the sizes and the value. Bracketed parts are passed as a whole, so the commas
            // in {1.0, 2.0} do not start a new name. A keyword ends the list as well, so a missing
            // ';' does not swallow the next declaration.
            while (p < t_.size() && !isMark(p, ',') && !isMark(p, ';') &&
                   !(isName(p) && isKeyword(t_[p].text))) {
                p = isMark(p, '(') || isMark(p, '[') || isMark(p, '{') ? afterClosing(p) : p + 1;
            }
            if (!isMark(p, ',')) {
                return isMark(p, ';') ? p + 1 : p;
            }
            ++p;
        }
    }

    // enum [Tag:][Name] [(increment)] { items }: the name and each item.
    std::size_t enumeration(std::size_t p) {
        p = skipTag(p);
        if (isPlainName(p)) {
            // The name of the enum is recorded with the same kind as its items, so that a search
            // finds it too.
            add(p, Declaration::Kind::EnumConstant, p, p + 1);
            ++p;
        }
        if (isMark(p, '(')) {
            // The increment, such as (<<= 1), declares nothing.
            p = afterClosing(p);
        }
        if (!isMark(p, '{')) {
            return p;
        }
        ++p;
        while (p < t_.size() && !isMark(p, '}')) {
            p = skipTag(p);
            if (isPlainName(p)) {
                add(p, Declaration::Kind::EnumConstant, p, p + 1);
                ++p;
            }
            // Skips an item's size or value up to the next ',' or '}'. After a comma before the
            // closing '}' the outer loop simply ends.
            while (p < t_.size() && !isMark(p, ',') && !isMark(p, '}')) {
                p = isMark(p, '(') || isMark(p, '[') || isMark(p, '{') ? afterClosing(p) : p + 1;
            }
            p += isMark(p, ',') ? 1 : 0;
        }
        // In an unclosed enum p is already at the end and this gives one past it, which also ends
        // run's loop.
        return p + 1;
    }

    // name(...) { at the start of a statement: a function without a keyword.
    std::size_t plainFunction(std::size_t i) {
        const std::size_t name = skipTag(i);
        if (!isPlainName(name) || !isMark(name + 1, '(')) {
            return i + 1;
        }
        const std::size_t end = afterClosing(name + 1);
        // Only a body makes this a function: "foo(1) {" is recorded, "foo(1);" is passed over. The
        // index returned is that of the '{', so that run counts it and skips the body.
        if (isMark(end, '{')) {
            add(name, Declaration::Kind::Function, i, end);
        }
        return end;
    }

    std::string_view text_;
    const std::vector<Token>& t_;
    std::vector<Declaration>& out_;
};

}  // namespace

// These are the kinds for which Parser keeps a head, and the ones DeclarationsIndex::findFunction
// looks among.
bool isFunction(Declaration::Kind kind) {
    return kind == Declaration::Kind::Native || kind == Declaration::Kind::Forward ||
           kind == Declaration::Kind::Stock || kind == Declaration::Kind::Function;
}

std::vector<Declaration> declarationsIn(std::string_view text) {
    std::vector<Token> tokens;
    // A rough guess that saves regrowing; the vector still grows when there are more tokens.
    tokens.reserve(text.size() / 6);
    std::vector<Declaration> defines;
    Tokenizer(text, tokens, defines).run();
    std::vector<Declaration> declarations;
    Parser(text, tokens, declarations).run();
    // Defines come from their own pass; one list in the order of the text reads best.
    std::vector<Declaration> all;
    all.reserve(defines.size() + declarations.size());
    std::size_t d = 0;
    for (Declaration& declaration : declarations) {
        while (d < defines.size() && defines[d].line <= declaration.line) {
            all.push_back(std::move(defines[d++]));
        }
        all.push_back(std::move(declaration));
    }
    while (d < defines.size()) {
        all.push_back(std::move(defines[d++]));
    }
    return all;
}

// Splits at the commas outside nested brackets and quotes. "native f(a[3], const b[] = {1, 2})"
// gives "a[3]" and "const b[] = {1, 2}", since the comma in the braces is met at nesting 1. The
// values keep their tags and defaults.
std::vector<std::string> headParameters(std::string_view head) {
    const auto open = head.find('(');
    if (open == std::string_view::npos) {
        return {};
    }
    std::vector<std::string> parameters;
    std::string current;
    int nesting = 0;
    char quote = '\0';
    const auto finish = [&] {
        const auto first = current.find_first_not_of(' ');
        const auto last = current.find_last_not_of(' ');
        parameters.push_back(first == std::string::npos ? std::string()
                                                        : current.substr(first, last - first + 1));
        current.clear();
    };
    for (std::size_t i = open + 1; i < head.size(); ++i) {
        const char c = head[i];
        // Inside quotes, brackets and commas are plain text until the same quote character comes
        // again.
        if (quote != '\0') {
            quote = c == quote ? '\0' : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++nesting;
        } else if ((c == ')' || c == ']' || c == '}') && nesting > 0) {
            --nesting;
        } else if (c == ')' || (c == ',' && nesting == 0)) {
            // A parameter is stored when its ',' or the closing ')' is met. In a head that was cut
            // short before the ')', the unfinished last one is therefore left out, and positions
            // before it stay right.
            finish();
            if (c == ')') {
                break;
            }
            continue;
        }
        current += c;
    }
    // "foo()" stores one empty piece at its ')'; it stands for no parameters, not for one without
    // a name.
    if (parameters.size() == 1 && parameters.front().empty()) {
        parameters.clear();
    }
    return parameters;
}

}  // namespace brassmill
