// Every message of the compiler explained in each language of the interface, how a log's messages
// are explained, and the language a console program explains in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compile/explain/explain_language.h"
#include "compile/explain/explain_message.h"
#include "compile/explain/message_explanations.h"
#include "compile/run/compile_log.h"
#include "tests/support/log_lines.h"

namespace brassmill {
namespace {

// One message as the compiler's list of messages has it
// (tests/compile/explain/compiler_messages.tsv; message 231's text is left out there, as in the
// table, for it holds no value to read).
struct ListedMessage {
    int number;
    // Kept as the list's own word and compared with kindName(), so a spelling that function does
    // not return shows up as a gap.
    std::string kind;
    std::string text;
};

// The path comes from the build as a macro. If the file cannot be opened, the loop reads nothing
// and the list is empty; the test that uses it checks the count for that reason.
std::vector<ListedMessage> listedMessages() {
    std::ifstream file(COMPILER_MESSAGES_LIST, std::ios::binary);
    std::vector<ListedMessage> messages;
    std::string line;
    std::getline(file, line);  // the column names
    while (std::getline(file, line)) {
        // Binary mode keeps the CR of a CR LF line end, and getline takes off the LF alone. A CR
        // left here would become part of the text and make the comparison with the table fail.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // For "017\terror\t..." the tabs are at 3 and 9, so the kind is the 9 - 3 - 1 = 5
        // characters from position 4. What follows the second tab is the text, further tabs
        // included. The list must hold no blank rows, for stoi throws on an empty number.
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        messages.push_back({std::stoi(line.substr(0, first)),
                            line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return messages;
}

// There is no default branch, so a compiler can warn when a new kind is not handled here.
const char* kindName(MessageKind kind) {
    switch (kind) {
        case MessageKind::Error:
            return "error";
        case MessageKind::FatalError:
            return "fatal error";
        case MessageKind::Warning:
            return "warning";
    }
    return "?";
}

// What the table lacks of the list: "NNN" for a message without an entry or whose entry does not
// match the list, "NNN xx" for one without an explanation in language xx.
std::vector<std::string> gaps(const std::vector<MessageExplanation>& table,
                              const std::vector<ListedMessage>& list) {
    // Must stand in the order of the language indexes of MessageExplanation::explanations, or a
    // gap would be reported under another language's code.
    static const char* const kCodes[] = {"ru", "en", "uk"};
    std::vector<std::string> missing;
    for (const ListedMessage& listed : list) {
        // Room for three digits and the terminator, with some to spare; snprintf would cut a
        // longer number instead of writing past the end. 17 becomes "017".
        char number[8];
        std::snprintf(number, sizeof number, "%03d", listed.number);
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [&](const auto& e) { return e.number == listed.number; });
        // The text has to match byte for byte: "old-style" against "old style" is already a gap. A
        // message that fails here is named once and its languages are not looked at.
        if (entry == table.end() || entry->text != listed.text ||
            kindName(entry->kind) != listed.kind) {
            missing.emplace_back(number);
            continue;
        }
        // Reports a separate gap for each empty language, so an entry without Russian and
        // Ukrainian gives two.
        for (std::size_t language = 0; language < kExplanationLanguages; ++language) {
            if (entry->explanations[language].empty()) {
                missing.push_back(std::string(number) + " " + kCodes[language]);
            }
        }
    }
    return missing;
}

// Checks both directions. gaps() goes from the list to the table and cannot see an entry the list
// does not have; the equal sizes rule that out, as well as an entry given twice.
TEST(MessageExplanations, ExplainEveryMessageOfTheCompilerInEachLanguage) {
    const std::vector<ListedMessage> list = listedMessages();
    // With an empty list gaps() would find nothing missing, and the next check would pass without
    // having tested anything.
    ASSERT_EQ(list.size(), 136u) << "the list is read whole";
    EXPECT_EQ(gaps(messageExplanations(), list), std::vector<std::string>{});
    EXPECT_EQ(messageExplanations().size(), list.size()) << "no entry beyond the list";
}

// Tests the checker itself, since a gaps() that returned nothing in every case would let the test
// above pass. The gaps come in the order of the list, not of the table.
TEST(MessageExplanations, TheCheckFindsWhatIsMissing) {
    const std::vector<ListedMessage> list = {{17, "error", R"(undefined symbol "%s")"},
                                             {100, "fatal error", R"(cannot read from file: "%s")"},
                                             {217, "warning", "loose indentation"},
                                             {218, "warning", "old style prototypes"}};
    // 017 lacks its Ukrainian text, 100 is missing, 217 is listed as a wrong kind, 218's text
    // differs.
    const auto table = readMessageExplanations(
        "017\terror\tundefined symbol \"%s\"\nru\tр\nen\te\n\n"
        "217\terror\tloose indentation\nru\tр\nen\te\nuk\tу\n"
        "218\twarning\told-style prototypes\nru\tр\nen\te\nuk\tу\n");
    EXPECT_EQ(gaps(table, list), (std::vector<std::string>{"017 uk", "100", "217", "218"}));
}

// One text holds the forms the reader must cope with: mixed line ends, comments between an entry's
// lines, languages in any order, a language line before the first entry, and a last line without
// an end. An unreadable line is passed over without failing the rest.
TEST(MessageExplanations, AreReadFromTheirFilesForm) {
    const auto entries = readMessageExplanations(
        "# a comment\r\n"
        "en\tbefore any entry\r\n"
        "017\terror\tundefined symbol \"%s\"\r\n"
        "uk\tу\r\n"
        "# a comment inside\r\n"
        "ru\tр\r\n"
        "en\te\r\n"
        "\r\n"
        "100\tfatal error\tcannot read from file: \"%s\"\n"
        "de\ta language we have no texts in\n"
        "en\tafter a stray line\n"
        "1000\terror\tfour digits\n"
        "101\tnotice\ta kind of no message\n"
        "234\twarning\trecursive function \"%s\"\n"
        "en\tlast, no line end");
    // Five lines look like the start of an entry, but "1000" has four digits and "notice" is no
    // known kind, so 17, 100 and 234 remain. The assertion also guards the indexing below.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].number, 17);
    EXPECT_EQ(entries[0].kind, MessageKind::Error);
    EXPECT_EQ(entries[0].text, "undefined symbol \"%s\"");
    EXPECT_EQ(entries[0].explanations[kRussian], "р");
    EXPECT_EQ(entries[0].explanations[kEnglish], "e");
    EXPECT_EQ(entries[0].explanations[kUkrainian], "у");
    EXPECT_EQ(entries[1].number, 100);
    EXPECT_EQ(entries[1].kind, MessageKind::FatalError);
    // The unknown "de" line ends the entry, so the "en" line after it is not taken into message
    // 100.
    EXPECT_EQ(entries[1].explanations[kEnglish], "");
    EXPECT_EQ(entries[2].number, 234);
    EXPECT_EQ(entries[2].kind, MessageKind::Warning);
    EXPECT_EQ(entries[2].explanations[kEnglish], "last, no line end");
}

// Looking at single bytes is enough: continuation bytes in UTF-8 lie between 80 and BF, so they
// cannot be mistaken for one of these lead bytes.
bool hasCyrillic(std::string_view text) {
    // Cyrillic letters are U+0400 to U+04FF: lead bytes D0 to D3 in UTF-8.
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte such as D0 is negative and would fail the comparison
        // without the cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xD0 && byte <= 0xD3;
    });
}

// Sentences end at ".", "!" or "?" before a blank and a capital letter (Latin or Cyrillic), or at
// the end; "1 .. 5" and "/* ... */" end none.
int sentences(std::string_view text) {
    // "Use 1 .. 5. Then stop." counts 2. The first dot of ".." has no blank behind it, the second
    // is followed by a digit, the dot after 5 stands before a capital, and the last one ends the
    // text.
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '.' && text[i] != '!' && text[i] != '?') {
            continue;
        }
        // Tested first, because the next branch reads the character behind the mark.
        if (i + 1 == text.size()) {
            ++count;
        } else if (text[i + 1] == ' ' && i + 2 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 2]);
            // A Cyrillic capital takes two bytes. If the text ends after the first, 0 stands in
            // for the second and lies outside both ranges below.
            const auto after = i + 3 < text.size() ? static_cast<unsigned char>(text[i + 3]) : 0;
            const bool latinCapital = next >= 'A' && next <= 'Z';
            // А to Я and Ё, Є, І, Ї: D0 80 to D0 AF; Ґ: D2 90.
            const bool cyrillicCapital =
                (next == 0xD0 && after >= 0x80 && after <= 0xAF) || (next == 0xD2 && after == 0x90);
            count += latinCapital || cyrillicCapital ? 1 : 0;
        }
    }
    return count;
}

// Holds for the real table, entry by entry. Two traces name the message and the text, since the
// expectations alone would not say which of the many failed.
TEST(MessageExplanations, AreShortAndInTheirOwnLanguage) {
    for (const MessageExplanation& entry : messageExplanations()) {
        SCOPED_TRACE(entry.number);
        for (std::size_t language = 0; language < kExplanationLanguages; ++language) {
            const std::string_view text = entry.explanations[language];
            SCOPED_TRACE(text);
            EXPECT_LE(sentences(text), 3);
            EXPECT_GE(sentences(text), 1) << "ends as a sentence";
            // Works both ways: an English text may not hold a single Cyrillic letter, and a text
            // in the other two languages must hold at least one.
            EXPECT_EQ(hasCyrillic(text), language != kEnglish);
            EXPECT_EQ(text.find('\t'), std::string_view::npos);
        }
        // Catches one text entered for both languages, which the check for Cyrillic letters cannot
        // tell apart.
        EXPECT_NE(entry.explanations[kRussian], entry.explanations[kUkrainian]);
    }
}

TEST(MessageExplanations, GiveNothingForAMessageWithoutOne) {
    EXPECT_EQ(messageExplanation(237), nullptr);  // "user warning", of later compilers
    EXPECT_EQ(messageExplanation(0), nullptr);
    // The pointer is used on the next line, so a missing entry has to end the test here.
    ASSERT_NE(messageExplanation(17), nullptr);
    EXPECT_EQ(messageExplanation(17)->text, R"(undefined symbol "%s")");
}

// What a context explainer was asked.
struct ContextCall {
    // The starting values of number, line and language differ from what the test expects, so an
    // explainer that was never called fails the checks instead of passing by chance.
    int number = -1;
    std::vector<std::string> arguments;
    std::string file;
    int line = -1;
    std::size_t language = 99;
};

// The context gets the values read out of the message's text, in their order, and the first line
// of a range: "12 -- 13" arrives as 12. Its answer is put behind the plain explanation after one
// line break.
TEST(ExplainMessage, AddsWhatTheContextGivesOnALineOfItsOwn) {
    const auto message = *parseCompilerMessage(
        R"(// C:\x\test.sma(12 -- 13) : error 001: expected token: ";", but found "}")");
    ContextCall call;
    const ContextExplainer context = [&](int number, const std::vector<std::string>& arguments,
                                         const std::string& file, int line, std::size_t language) {
        call = {number, arguments, file, line, language};
        return std::string("Line 11 ends without \";\".");
    };
    const std::string plain = explainMessage(message, kUkrainian);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(explainMessage(message, kUkrainian, context),
              plain + "\nLine 11 ends without \";\".");
    EXPECT_EQ(call.number, 1);
    EXPECT_EQ(call.arguments, (std::vector<std::string>{";", "}"}));
    EXPECT_EQ(call.file, R"(C:\x\test.sma)");
    EXPECT_EQ(call.line, 12);
    EXPECT_EQ(call.language, kUkrainian);
}

// The text does not fit the known wording of message 017, so no values can be read from it. The
// context is still asked, but with an empty list.
TEST(ExplainMessage, GivesTheContextNoValuesFromAnUnusualText) {
    const auto message = *parseCompilerMessage("// a.sma(1) : error 017: unknown thing foo");
    // A start value that is not empty tells a call with no arguments from no call at all.
    std::vector<std::string> given = {"not called"};
    const std::string explained = explainMessage(
        message, kEnglish,
        [&](int, const std::vector<std::string>& arguments, const std::string&, int, std::size_t) {
            given = arguments;
            return std::string();
        });
    EXPECT_EQ(given, std::vector<std::string>{});
    EXPECT_EQ(explained, explainMessage(message, kEnglish)) << "nothing added, no line break";
}

// The explanation decides first: without one the context is not asked, and its text does not
// appear alone.
TEST(ExplainMessage, IsEmptyForAMessageWithoutOne) {
    const auto message = *parseCompilerMessage("// a.sma(1) : warning 237: user warning: x");
    bool asked = false;
    EXPECT_EQ(explainMessage(
                  message, kEnglish,
                  [&](int, const std::vector<std::string>&, const std::string&, int, std::size_t) {
                      asked = true;
                      return std::string("more");
                  }),
              "");
    EXPECT_FALSE(asked);
    // Language 3 is one past the last index. It gives an empty text although message 017 has
    // explanations in the other languages.
    EXPECT_EQ(explainMessage(*parseCompilerMessage("// a.sma(1) : error 017: x"), 3), "");
}

// Warning 237 has no explanation and is left out together with its line, as are the title, the
// bare "// " and the count of errors. The kept lines stay in the log's order.
TEST(ExplainLogMessages, GivesEachMessageLineThenItsExplanationIndented) {
    LineListLog log;
    for (const char* line : {"Название плагина: a.sma", "// ", "// a.sma(3) : error 017: x",
                             "// a.sma(4) : warning 237: user warning: y",
                             "// a.sma(5) : warning 217: loose indentation", "// 1 Error."}) {
        log.append(line);
    }
    // The log is handed over as a function that passes its lines to a visitor one at a time.
    const std::string explained = explainLogMessages(
        {[&](const LogLineVisitor& visit) {
            for (const auto& line : log.lines) {
                visit(line);
            }
            return true;
        }},
        kRussian,
        [](int number, const std::vector<std::string>&, const std::string&, int, std::size_t) {
            // A context answer of two lines shows that the indent is put before both. The empty
            // answer for 017 must add no line.
            return number == 217 ? std::string("first\nsecond") : std::string();
        });
    const std::string explained017(messageExplanation(17)->explanations[kRussian]);
    const std::string explained217(messageExplanation(217)->explanations[kRussian]);
    EXPECT_EQ(explained, "// a.sma(3) : error 017: x\n  " + explained017 +
                             "\n// a.sma(5) : warning 217: loose indentation\n  " + explained217 +
                             "\n  first\n  second\n");
    EXPECT_EQ(explainLogMessages({[](const LogLineVisitor& visit) { return visit("// Done."); }},
                                 kEnglish),
              "");
}

struct LanguageCase {
    // Also becomes the test's name once the suite's name function has changed it, so names must
    // still differ when other characters have turned into "_".
    const char* name;
    // A variable left out of the map is not set; one mapped to "" is set but empty. Both must be
    // treated alike.
    std::map<std::string, std::string> environment;
    std::size_t language;
};

// The locale is the first of LC_ALL, LC_MESSAGES and LANG that is not empty. If it is C or POSIX,
// the answer is English and LANGUAGE is ignored. Otherwise a LANGUAGE that is not empty decides
// alone: "de:fr_FR:uk:ru" passes over two entries and stops at "uk", while "de:fr" gives English
// even under a Russian LANG.
const std::vector<LanguageCase> kLanguageCases = {
    {"nothing set", {}, kEnglish},
    {"LANG Russian", {{"LANG", "ru_RU.UTF-8"}}, kRussian},
    {"LANG Ukrainian", {{"LANG", "uk_UA.UTF-8"}}, kUkrainian},
    {"LANG German", {{"LANG", "de_DE.UTF-8"}}, kEnglish},
    {"LANG bare code", {{"LANG", "uk"}}, kUkrainian},
    {"LANG with modifier", {{"LANG", "ru_UA@euro"}}, kRussian},
    {"LC_MESSAGES over LANG",
     {{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "uk_UA.UTF-8"}},
     kUkrainian},
    {"LC_ALL over LC_MESSAGES",
     {{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "ru_RU.UTF-8"}},
     kEnglish},
    {"empty LC_ALL counts as not set", {{"LC_ALL", ""}, {"LANG", "ru_RU.UTF-8"}}, kRussian},
    {"LANGUAGE over the locale", {{"LANGUAGE", "uk"}, {"LANG", "ru_RU.UTF-8"}}, kUkrainian},
    {"LANGUAGE alone", {{"LANGUAGE", "ru"}}, kRussian},
    {"LANGUAGE first entry we have",
     {{"LANGUAGE", "de:fr_FR:uk:ru"}, {"LANG", "ru_RU.UTF-8"}},
     kUkrainian},
    {"LANGUAGE English first", {{"LANGUAGE", "en_US:ru"}, {"LANG", "ru_RU.UTF-8"}}, kEnglish},
    {"LANGUAGE of nothing we have", {{"LANGUAGE", "de:fr"}, {"LANG", "ru_RU.UTF-8"}}, kEnglish},
    {"empty LANGUAGE counts as not set", {{"LANGUAGE", ""}, {"LANG", "uk_UA.UTF-8"}}, kUkrainian},
    {"C locale passes LANGUAGE over", {{"LANGUAGE", "ru"}, {"LC_ALL", "C"}}, kEnglish},
    {"C.UTF-8 locale passes LANGUAGE over", {{"LANGUAGE", "ru"}, {"LANG", "C.UTF-8"}}, kEnglish},
    {"POSIX locale", {{"LANGUAGE", "uk"}, {"LC_MESSAGES", "POSIX"}}, kEnglish},
    {"code must be whole", {{"LANG", "rus"}}, kEnglish},
};

// GoogleTest calls this to show the parameter; without it a failure would print the bytes of the
// struct.
void PrintTo(const LanguageCase& languageCase, std::ostream* out) {
    *out << languageCase.name;
}

class ExplanationLanguage : public testing::TestWithParam<LanguageCase> {};

// The variables come from a lookup function, so the cases neither depend on the real environment
// nor change it for one another.
TEST_P(ExplanationLanguage, FollowsTheEnvironment) {
    const auto& environment = GetParam().environment;
    // Answers as getenv does, with a null pointer for a variable that is not set. The returned
    // pointer stays valid because the map belongs to the test's parameter, which outlives the
    // call.
    EXPECT_EQ(explanationLanguage([&](const char* name) -> const char* {
                  const auto found = environment.find(name);
                  return found == environment.end() ? nullptr : found->second.c_str();
              }),
              GetParam().language);
}

INSTANTIATE_TEST_SUITE_P(Environments, ExplanationLanguage, testing::ValuesIn(kLanguageCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // Test names may hold letters, digits and "_", so "C.UTF-8
                                 // locale" starts as "C_UTF_8_locale". The cast is needed because
                                 // isalnum is undefined for negative values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
}  // namespace brassmill
