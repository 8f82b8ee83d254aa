// End-to-end: --explain writes, after each plugin's log, each of its compiler messages and the
// message's explanation to standard error, in the language the environment names, and leaves
// standard output the log byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver_test_fixture.h"

namespace {

using namespace brassmill::test;

// Error 031 and fatal error 111 explained, and each in Russian.
const std::string kUnknownDirectiveEnglish =
    "The line starts with \"#\", but the compiler knows no such directive. Usually it is a typo "
    "such as #incldue or a directive of another language. Correct the spelling or remove the "
    "line.";
const std::string kUserErrorEnglish =
    "An #error directive in the code or an include stopped the compile with its own text. "
    "Usually an include requires a newer AMX Mod X or a certain module. Read the message's text: "
    "it says what is needed.";
const std::string kUnknownDirectiveRussian =
    "Строка начинается с «#», но такой директивы компилятор не знает. Обычно это опечатка вроде "
    "#incldue или директива другого языка. Исправьте написание или удалите строку.";
const std::string kUserErrorRussian =
    "Директива #error в коде или в include остановила компиляцию со своим текстом. Обычно "
    "include требует более новую версию AMX Mod X или определённый модуль. Прочитайте текст "
    "сообщения: он говорит, что нужно.";

// Every variable the language is read from, so the tests' own environment (a Russian LC_ALL
// under Wine) does not decide; an empty one counts as not set.
std::map<std::string, std::string> languageEnvironment(const std::string& language,
                                                       const std::string& lang) {
    return {{"LANGUAGE", language}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", lang}};
}

// A source whose messages are, in order: error 031 on line 1, warning 237 (which has no
// explanation) on line 2, fatal error 111 on line 3.
const std::string kSourceWithMessages = "#foo\r\n#warning w\r\n#error stop\r\n";

struct LanguageCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string unknownDirective;
    std::string userError;
};

void PrintTo(const LanguageCase& languageCase, std::ostream* out) {
    *out << languageCase.name;
}

class DriverExplainTest : public DriverTest, public testing::WithParamInterface<LanguageCase> {
protected:
    // What --explain writes for a plugin compiled from kSourceWithMessages, its copy named so.
    std::string explained(const std::string& name, const std::string& unknownDirective,
                          const std::string& userError) const {
        return "// " + folder() + name + "(1) : error 031: unknown directive\n  " +
               unknownDirective + "\n// " + folder() + name +
               "(3) : fatal error 111: user error: stop\n  " + userError + "\n";
    }
};

TEST_P(DriverExplainTest, ExplainsEachMessageInTheEnvironmentsLanguage) {
    writeSource("explain.sma", kSourceWithMessages);
    const auto plain = run({source("explain.sma")}, GetParam().environment);
    const auto explaining = run({"--explain", source("explain.sma")}, GetParam().environment);
    EXPECT_EQ(explaining.status, kNoPlugin);
    EXPECT_EQ(explaining.err,
              explained("explain.sma", GetParam().unknownDirective, GetParam().userError));
    EXPECT_EQ(explaining.out, plain.out) << "standard output stays the log";
    EXPECT_NE(plain.out.find("error 031: unknown directive"), std::string::npos);
    EXPECT_EQ(plain.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Languages, DriverExplainTest,
    testing::Values(LanguageCase{"EnglishByLang", languageEnvironment("", "en_US.UTF-8"),
                                 kUnknownDirectiveEnglish, kUserErrorEnglish},
                    LanguageCase{"RussianByLang", languageEnvironment("", "ru_RU.UTF-8"),
                                 kUnknownDirectiveRussian, kUserErrorRussian},
                    LanguageCase{"RussianByLanguageOverLang",
                                 languageEnvironment("ru", "en_US.UTF-8"), kUnknownDirectiveRussian,
                                 kUserErrorRussian},
                    LanguageCase{"EnglishByLanguageOverLang",
                                 languageEnvironment("en", "ru_RU.UTF-8"), kUnknownDirectiveEnglish,
                                 kUserErrorEnglish}),
    [](const auto& info) { return std::string(info.param.name); });

// Pasted source and a batch explain too, a batch each plugin's messages after its own log; a
// plugin with no message, or one already compiled, adds nothing.
TEST_F(DriverTest, ExplainsPastedSourceAndEachPluginOfABatch) {
    const auto english = languageEnvironment("", "en_US.UTF-8");
    const std::string unknownDirective =
        "error 031: unknown directive\n  " + kUnknownDirectiveEnglish + "\n";
    const auto pasted = run({"--explain", "--paste", "pasted"}, english, "\r\n#bar\r\n");
    EXPECT_EQ(pasted.err, "// " + folder() + "pasted.sma(2) : " + unknownDirective);

    const std::filesystem::path batch = sourceFolder_ / "batch";
    std::filesystem::create_directories(batch);
    writeBytes(batch / "a.sma", "#a\r\n");
    writeBytes(batch / "b.sma", "// clean\r\n");
    writeBytes(batch / "c.sma", "\r\n\r\n#c\r\n");
    ASSERT_EQ(run({"--all", utf8(batch / "b.sma")}).status, kPluginReady);
    const auto all = run({"--explain", "--all", "--jobs", "3", utf8(batch)}, english);
    EXPECT_EQ(all.err, "// " + folder() + "a.sma(1) : " + unknownDirective + "// " + folder() +
                           "c.sma(3) : " + unknownDirective);
    EXPECT_EQ(all.out, run({"--all", "--jobs", "3", utf8(batch)}, english).out);
}

// The author's own files reach the explanation: a missing include is told apart from the file of
// a near name in the picked source's folder, which the compiler was given to search.
TEST_F(DriverTest, ExplainsAMissingIncludeWithTheNearNameBesideThePickedSource) {
    writeSource("colorchat.inc", "native ColorChat(id, const text[]);\r\n");
    writeSource("near.sma", "#include \"ColourChat\"\r\n");
    const auto explained =
        run({"--explain", source("near.sma")}, languageEnvironment("", "en_US.UTF-8"));
    EXPECT_NE(explained.err.find("fatal error 100: cannot read from file: \"ColourChat\""),
              std::string::npos)
        << explained.err;
    EXPECT_NE(explained.err.find("Found `colorchat.inc` in `" + sourceFolder() + "`"),
              std::string::npos)
        << explained.err;
}

}  // namespace
