// A compiler message on a log line: its file, lines, kind, number and text, and the values the
// compiler put into the text.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "compile/explain/compiler_message.h"

namespace brassmill {
namespace {

// One row of the parsing table: a log line and the parts it must be split into. The rows are
// filled by position, so a member added or moved here shifts the values in every row.
struct MessageCase {
    // Becomes part of the test's name through caseName, so two rows may not differ in punctuation
    // alone: "no line" and "no-line" would both turn into no_line, and GoogleTest refuses
    // duplicate names.
    const char* name;
    std::string line;
    std::optional<CompilerMessageLine> message;  // nothing: no message on that line
};

// Builds the expected result of a row. `message` is the part of the line from the kind onwards and
// `text` is what follows the number's colon: for "// p.sma(7) : warning 217: loose indentation"
// they are "warning 217: loose indentation" and "loose indentation". A message on a single line
// passes the same number as `first` and `last`.
CompilerMessageLine message(std::string file, int first, int last, MessageKind kind, int number,
                            std::string message, std::string text) {
    return {std::move(file), first, last, kind, number, std::move(message), std::move(text)};
}

const std::vector<MessageCase> kMessageCases = {
    {"error", R"(// C:\x\test.sma(12) : error 017: undefined symbol "foo")",
     message(R"(C:\x\test.sma)", 12, 12, MessageKind::Error, 17,
             R"(error 017: undefined symbol "foo")", R"(undefined symbol "foo")")},
    {"fatal error", R"(// /p/test.sma(3) : fatal error 100: cannot read from file: "cstrike")",
     message("/p/test.sma", 3, 3, MessageKind::FatalError, 100,
             R"(fatal error 100: cannot read from file: "cstrike")",
             R"(cannot read from file: "cstrike")")},
    {"warning", "// p.sma(7) : warning 217: loose indentation",
     message("p.sma", 7, 7, MessageKind::Warning, 217, "warning 217: loose indentation",
             "loose indentation")},
    {"range", R"(// C:\plugins\p.sma(3 -- 5) : warning 209: function "f" should return a value)",
     message(R"(C:\plugins\p.sma)", 3, 5, MessageKind::Warning, 209,
             R"(warning 209: function "f" should return a value)",
             R"(function "f" should return a value)")},
    {"path with blanks and parentheses",
     R"(// C:\Program Files (x86)\my (2) plugins\p.sma(7) : error 010: invalid function or declaration)",
     message(R"(C:\Program Files (x86)\my (2) plugins\p.sma)", 7, 7, MessageKind::Error, 10,
             "error 010: invalid function or declaration", "invalid function or declaration")},
    {"a message quoting a message",
     R"(// p.sma(2) : error 017: undefined symbol "q(9) : warning 1: ")",
     message("p.sma", 2, 2, MessageKind::Error, 17,
             R"(error 017: undefined symbol "q(9) : warning 1: ")",
             R"(undefined symbol "q(9) : warning 1: ")")},
    {"Cyrillic path",
     "// C:\\Плагины\\п.sma(4) : error 001: expected token: \";\", but found \"}\"",
     message("C:\\Плагины\\п.sma", 4, 4, MessageKind::Error, 1,
             "error 001: expected token: \";\", but found \"}\"",
             "expected token: \";\", but found \"}\"")},
    {"no line", R"(// p.sma(0) : fatal error 100: cannot read from file: "p")",
     message("p.sma", 0, 0, MessageKind::FatalError, 100,
             R"(fatal error 100: cannot read from file: "p")", R"(cannot read from file: "p")")},
    {"line number too large", "// p.sma(99999999999) : error 017: x",
     message("p.sma", 0, 0, MessageKind::Error, 17, "error 017: x", "x")},
    {"empty text", "// p.sma(1) : warning 203: ",
     message("p.sma", 1, 1, MessageKind::Warning, 203, "warning 203: ", "")},

    {"not behind the prefix", R"(p.sma(12) : error 017: undefined symbol "x")", std::nullopt},
    {"prefix without blank", R"(//p.sma(12) : error 017: x)", std::nullopt},
    {"letters for a line", "// p.sma(x) : error 017: x", std::nullopt},
    {"no blank before the colon", "// p.sma(12): error 017: x", std::nullopt},
    {"no colon after the number", "// p.sma(12) : error 017 x", std::nullopt},
    {"no number", "// p.sma(12) : error : x", std::nullopt},
    {"another kind", "// p.sma(12) : note 017: x", std::nullopt},
    {"half a range", "// p.sma(3 -- ) : error 017: x", std::nullopt},
    {"a count", "// 1 Error.", std::nullopt},
    {"done", "// Done.", std::nullopt},
    {"a warning about nothing", "// a warning about nothing", std::nullopt},
    {"empty", "", std::nullopt},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of MessageCase. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const MessageCase& messageCase, std::ostream* out) {
    *out << messageCase.line;
}

class ParseCompilerMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(ParseCompilerMessage, ReadsTheLine) {
    const auto parsed = parseCompilerMessage(GetParam().line);
    const auto& expected = GetParam().message;
    // Has to be an ASSERT: it ends the test when only one side holds a message, so `parsed` is not
    // dereferenced while empty below. For the rows that expect nothing, this is the whole check.
    ASSERT_EQ(parsed.has_value(), expected.has_value());
    if (expected) {
        // Compared member by member, so that a failure names the part that was read wrongly.
        EXPECT_EQ(parsed->file, expected->file);
        EXPECT_EQ(parsed->firstLine, expected->firstLine);
        EXPECT_EQ(parsed->lastLine, expected->lastLine);
        EXPECT_EQ(parsed->kind, expected->kind);
        EXPECT_EQ(parsed->number, expected->number);
        EXPECT_EQ(parsed->message, expected->message);
        EXPECT_EQ(parsed->text, expected->text);
    }
}

// Makes a row's name fit for a test name, where GoogleTest takes only ASCII letters, digits and
// underscores: "no blank before the colon" becomes no_blank_before_the_colon. Both suites below
// use it.
std::string caseName(const char* name) {
    std::string text = name;
    for (char& c : text) {
        // The cast is needed because std::isalnum is undefined for negative values, which a plain
        // char can hold for bytes outside ASCII.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(LogLines, ParseCompilerMessage, testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return caseName(info.param.name); });

// One row for messageArguments: a pattern with printf-style placeholders, a finished text, and the
// values that must be read back out of the text.
struct ArgumentsCase {
    const char* name;
    std::string pattern;
    std::string text;
    // An empty list and nothing mean different things: the list is empty when the text fits a
    // pattern without placeholders, and nothing means that the text does not fit the pattern.
    std::optional<std::vector<std::string>> values;
};

// A value ends where the pattern's following text matches, not at the first quote: in `expected
// token: """, but found` the value is a single `"`. A `%s` at the very end takes all that is left,
// including a further ": ". `%d` and `%ld` accept digits with a minus sign, and their values stay
// strings, as in "-15". The last group must be refused, also when the text merely runs on past the
// pattern's end.
const std::vector<ArgumentsCase> kArgumentsCases = {
    {"no placeholder", "loose indentation", "loose indentation", std::vector<std::string>{}},
    {"one name", R"(undefined symbol "%s")", R"(undefined symbol "cs_get_user_money")",
     std::vector<std::string>{"cs_get_user_money"}},
    {"two names", R"(expected token: "%s", but found "%s")",
     R"(expected token: ";", but found "}")", std::vector<std::string>{";", "}"}},
    {"a quote in a name", R"(expected token: "%s", but found "%s")",
     R"(expected token: """, but found "-string-")", std::vector<std::string>{"\"", "-string-"}},
    {"a number", "argument type mismatch (argument %d)", "argument type mismatch (argument 2)",
     std::vector<std::string>{"2"}},
    {"a negative number", R"(duplicate "case" label (value %d))",
     R"(duplicate "case" label (value -15))", std::vector<std::string>{"-15"}},
    {"a long number", "compiled script exceeds the maximum memory size (%ld bytes)",
     "compiled script exceeds the maximum memory size (65536 bytes)",
     std::vector<std::string>{"65536"}},
    {"a name and a number", R"(symbol "%s" is truncated to %d characters)",
     R"(symbol "a_very_long_name" is truncated to 31 characters)",
     std::vector<std::string>{"a_very_long_name", "31"}},
    {"a name at the end", R"(symbol "%s" is marked as deprecated: %s)",
     R"(symbol "client_disconnect" is marked as deprecated: use client_disconnected: now)",
     std::vector<std::string>{"client_disconnect", "use client_disconnected: now"}},
    {"an empty name", R"(undefined symbol "%s")", R"(undefined symbol "")",
     std::vector<std::string>{""}},
    {"Cyrillic", "user error: %s", "user error: нужен cstrike",
     std::vector<std::string>{"нужен cstrike"}},

    {"another text", R"(undefined symbol "%s")", R"(unknown symbol "foo")", std::nullopt},
    {"text left over", "loose indentation", "loose indentation!", std::nullopt},
    {"letters for a number", "argument type mismatch (argument %d)",
     "argument type mismatch (argument two)", std::nullopt},
    {"the end missing", R"(undefined symbol "%s")", R"(undefined symbol "foo)", std::nullopt},
};

void PrintTo(const ArgumentsCase& argumentsCase, std::ostream* out) {
    *out << argumentsCase.text;
}

class MessageArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(MessageArguments, AreTheValuesInThePatternsPlaces) {
    // Compares the optionals as wholes, so a refused text does not pass for one with an empty
    // list.
    EXPECT_EQ(messageArguments(GetParam().pattern, GetParam().text), GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(Texts, MessageArguments, testing::ValuesIn(kArgumentsCases),
                         [](const auto& info) { return caseName(info.param.name); });

}  // namespace
}  // namespace brassmill
