/*
 * Checks the advice that contextExplanation gives for a compiler message after reading the plugin
 * source and the include files around it. Each test works on its own temporary copy of the tree at
 * CONTEXT_TREE, so it may change or remove files without disturbing another. The tables go through
 * one parameterized test, which writes the copy's real paths into the expected text before
 * comparing; an empty expected text means that there is nothing to say. The tests after the tables
 * cover what a single question cannot show: include files that change between calls, files that
 * cannot be used, and calls from several threads at once.
 */
#include "compile/explain/context_explanation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "compile/platform/system_services.h"
#include "tests/support/test_files.h"

// The explanations that read the author's files, over a small include tree of our own
// (tests/compile/explain/context_tree): a program folder with its include folder and a plugin
// source beside it, copied to a temporary folder so that the paths in the texts are known.
namespace brassmill {
namespace {

namespace fs = std::filesystem;

class ContextTree {
public:
    // `root_` is constructed before this body runs although it is declared last, so the target
    // folder is there. The recursive option brings the subfolders along.
    ContextTree() { fs::copy(fs::u8path(CONTEXT_TREE), root_.path(), fs::copy_options::recursive); }

    // The program folder comes first, then the folder of the picked source.
    ExplainPlaces places() const { return {ProgramFolder(root_.file("prog")), src()}; }
    std::string plugin() const { return root_.file("src/plugin.sma"); }
    // Ends with a delimiter, as do include() and the {prog} path, because the explanations print
    // folders that way. It also lets a file name be appended directly.
    std::string src() const { return root_.folder() + "src" + kPathDelimiter; }
    std::string include() const {
        return root_.folder() + "prog" + kPathDelimiter + "include" + kPathDelimiter;
    }
    std::string include(const std::string& name) const { return include() + name; }
    // Writes {src}, {inc} (the program folder's include folder, the compiler's default one, as
    // it exists) and {prog} (the program folder, the compiler's current directory) as this
    // tree's paths.
    std::string expand(std::string text) const {
        const std::string prog = root_.folder() + "prog" + kPathDelimiter;
        for (const auto& [mark, path] :
             {std::pair{std::string("{src}"), src()}, std::pair{std::string("{inc}"), include()},
              std::pair{std::string("{prog}"), prog}}) {
            // Searches from the start after each replacement, so a mark may occur several times in
            // a text. This ends only as long as a path does not contain its own mark.
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
                text.replace(at, mark.size(), path);
            }
        }
        return text;
    }

private:
    test::TempFolder root_{"context-tree"};
};

// One question to contextExplanation and its answer. The rows are filled by position, in the order
// of these members.
struct ContextCase {
    int number;
    // The values the compiler put into the message, as strings. Empty for a message that carries
    // none, such as 88 in the rows below.
    std::vector<std::string> arguments;
    // Rows about an undefined symbol may pass 0 and still expect an answer, since the declaration
    // is looked up by name.
    int line;  // of the plugin source
    std::size_t language;
    std::string expected;  // with the tree's paths as ContextTree::expand writes them
};

void PrintTo(const ContextCase& c, std::ostream* out) {
    *out << "message " << c.number << ", line " << c.line << ", language " << c.language;
}

// message017_line8_en_4: the message, the line and the language say which case failed.
std::string caseName(const ::testing::TestParamInfo<ContextCase>& info) {
    // Indexed by ContextCase::language, so the order must match kRussian, kEnglish and kUkrainian
    // below. A further language needs an entry here too, or the lookup runs past the end.
    static constexpr const char* kLanguages[] = {"ru", "en", "uk"};
    std::string number = std::to_string(info.param.number);
    // Pads to three digits: 1 gets two zeros and becomes 001, 17 becomes 017. The size is tested
    // first because 3 - size() is unsigned and would wrap round to a huge count for a number of
    // four digits or more.
    number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
    return "message" + number + "_line" + std::to_string(info.param.line) + "_" +
           kLanguages[info.param.language] + "_" + std::to_string(info.index);
}

class ContextExplanationTest : public ::testing::TestWithParam<ContextCase> {};

TEST_P(ContextExplanationTest, SaysWhatTheAuthorsFilesShow) {
    // A new copy for each row, so the rows do not depend on their order.
    const ContextTree tree;
    const ContextCase& c = GetParam();
    EXPECT_EQ(
        contextExplanation(c.number, c.arguments, tree.plugin(), c.line, tree.places(), c.language),
        tree.expand(c.expected));
}

// Positions in the list of languages, passed to contextExplanation as they are.
constexpr std::size_t kRussian = 0;
constexpr std::size_t kEnglish = 1;
constexpr std::size_t kUkrainian = 2;

// The question holds just the bare name, so whether the #include used angle brackets or quotes has
// to come from the source line. The advice at the end adds ".inc" only where it is lacking:
// `colorchat` becomes `colorchat.inc`, while `fun.inc` stays as it is.
INSTANTIATE_TEST_SUITE_P(
    MissingIncludes, ContextExplanationTest,
    ::testing::Values(
        // <name>: the picked source's folder, then the default include folder; the name differs
        // in case.
        ContextCase{100,
                    {"colorchat"},
                    2,
                    kEnglish,
                    "The compiler looked for `colorchat` in these folders, in this order:\n"
                    "  `{src}`\n  `{inc}`\n"
                    "Found `ColorChat.inc` in `{inc}`, whose name differs from `colorchat`. "
                    "Rename the file or correct the #include.\n"
                    "Put `colorchat.inc` into `{inc}`: the compiler always looks there."},
        // "name": the compiler's current directory first, then beside the including file (here
        // also the picked folder: named once); the file there lacks ".inc".
        ContextCase{100,
                    {"fun.inc"},
                    3,
                    kEnglish,
                    "The compiler looked for `fun.inc` in these folders, in this order:\n"
                    "  `{prog}`\n  `{src}`\n  `{inc}`\n"
                    "Found `fun` in `{inc}`, whose name differs from `fun.inc`. "
                    "Rename the file or correct the #include.\n"
                    "Put `fun.inc` into `{inc}`: the compiler always looks there."},
        // One letter off.
        ContextCase{100,
                    {"dhudmessage"},
                    4,
                    kRussian,
                    "Компилятор искал `dhudmessage` в этих папках, в таком порядке:\n"
                    "  `{src}`\n  `{inc}`\n"
                    "Найден `dhudmesage.inc` в `{inc}`, его имя отличается от `dhudmessage`. "
                    "Переименуйте файл или исправьте #include.\n"
                    "Положите `dhudmessage.inc` в `{inc}`: там компилятор ищет всегда."}),
    caseName);

// The answer depends on where the name is found. Declared in a file that is not included, it names
// the #include to add; in one already included, it points to the #if lines. A name declared
// nowhere gets the closest known names, nearest first: `cs_set_user_monney` is one letter away
// from `cs_set_user_money` and two from `cs_get_user_money`. With nothing close enough, the answer
// is empty.
INSTANTIATE_TEST_SUITE_P(
    UndefinedSymbols, ContextExplanationTest,
    ::testing::Values(
        ContextCase{17,
                    {"cs_get_user_money"},
                    8,
                    kEnglish,
                    "`cs_get_user_money` is declared in `cstrike.inc` (line 14): add "
                    "`#include <cstrike>` near the top of the file."},
        ContextCase{17,
                    {"cs_get_user_money"},
                    8,
                    kUkrainian,
                    "`cs_get_user_money` оголошено в `cstrike.inc` (рядок 14): додайте "
                    "`#include <cstrike>` на початку файлу."},
        ContextCase{17,
                    {"MAX_PLAYERS"},
                    0,
                    kEnglish,
                    "`MAX_PLAYERS` is declared in `amxmodx.inc` (line 10), which this file "
                    "already includes: check the #if lines around that declaration."},
        // An enum item; nearest names first.
        ContextCase{17,
                    {"CS_TEAM_CT"},
                    0,
                    kEnglish,
                    "`CS_TEAM_CT` is declared in `cstrike.inc` (line 10): add "
                    "`#include <cstrike>` near the top of the file."},
        ContextCase{17,
                    {"cs_set_user_monney"},
                    10,
                    kEnglish,
                    "Did you mean `cs_set_user_money` or `cs_get_user_money`?"},
        ContextCase{
            17, {"PLUGIN_CONTINU"}, 14, kRussian, "Может быть, имелось в виду `PLUGIN_CONTINUE`?"},
        // The source's own names count too.
        ContextCase{17, {"give_bonsu"}, 13, kEnglish, "Did you mean `give_bonus`?"},
        // A name inside a comment or a stock's body is no declaration.
        ContextCase{17, {"not_a_declaration"}, 8, kEnglish, ""},
        ContextCase{17, {"players"}, 8, kEnglish, ""},
        ContextCase{17, {"no_such_symbol_here"}, 8, kEnglish, ""}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    CallsAndLines, ContextExplanationTest,
    ::testing::Values(
        ContextCase{88,
                    {},
                    11,
                    kEnglish,
                    "`show_motd` is declared in `amxmodx.inc`, line 23: "
                    "`native show_motd(player, const message[], const header[] = \"\")`\n"
                    "Compare the call's arguments with it."},
        // A head over three lines with a comment in it.
        ContextCase{88,
                    {},
                    9,
                    kEnglish,
                    "`cs_set_user_money` is declared in `cstrike.inc`, line 16: "
                    "`native cs_set_user_money(index, money, flash = 1)`\n"
                    "Compare the call's arguments with it."},
        ContextCase{88,
                    {},
                    13,
                    kEnglish,
                    "`give_bonus` is declared in `plugin.sma`, line 17: "
                    "`stock give_bonus(id, amount)`\nCompare the call's arguments with it."},
        ContextCase{35,
                    {"2"},
                    12,
                    kEnglish,
                    "`client_print` is declared in `amxmodx.inc`, line 21: "
                    "`native client_print(index, type, const message[], any:...)`\n"
                    "Argument 2 there is `type`."},
        ContextCase{88, {}, 14, kEnglish, ""},
        ContextCase{217,
                    {},
                    11,
                    kEnglish,
                    "Line 11 is indented with spaces, line 10 with tabs. Indent both alike: with "
                    "tabs only or with spaces only."},
        ContextCase{217,
                    {},
                    12,
                    kRussian,
                    "Отступ строки 12 сделан табуляцией, строки 11 — пробелами. Делайте отступы "
                    "одинаково: только табуляцией или только пробелами."},
        ContextCase{217, {}, 10, kEnglish, ""},
        ContextCase{1,
                    {";", "-identifier-"},
                    9,
                    kEnglish,
                    "Line 8 does not end with `;`: `new money = cs_get_user_money(1)`. Put `;` at "
                    "its end."},
        ContextCase{1,
                    {";", "-identifier-"},
                    26,
                    kEnglish,
                    "Line 25 does not end with `;`: `give_bonus(id, 1)`. Put `;` at its end."},
        // The line before ends with ';', opens a block, heads one, or the token is another.
        ContextCase{1, {";", "-identifier-"}, 10, kEnglish, ""},
        ContextCase{1, {";", "-identifier-"}, 25, kEnglish, ""},
        ContextCase{1, {";", "-identifier-"}, 23, kEnglish, ""},
        ContextCase{1, {";", "-identifier-"}, 8, kEnglish, ""},
        ContextCase{1, {")", ";"}, 9, kEnglish, ""}, ContextCase{999, {"x"}, 9, kEnglish, ""}),
    caseName);

// Asks one question again and again while the include folder changes, so an answer kept from an
// earlier reading would show.
TEST(ContextExplanation, ReadsTheIncludeFoldersAgainWhenAFileChanges) {
    const ContextTree tree;
    const auto explain = [&] {
        return contextExplanation(17, {"cs_get_user_deaths"}, tree.plugin(), 8, tree.places(),
                                  kEnglish);
    };
    // The name is declared nowhere yet. This call also makes sure that the folder has been read
    // once before its files change.
    EXPECT_EQ(explain(), "");
    // Same size, later stamp: only the stamp tells the new text.
    const std::string cstrike = test::readBytes(tree.include("cstrike.inc")).value();
    std::string renamed = cstrike;
    // The new name has 18 characters in place of 17, so the text grows by one; the next line takes
    // one slash from a comment to restore the size. Both searched texts must stay in the tree's
    // cstrike.inc: if one were missing, find would give npos and the edit would throw.
    renamed.replace(renamed.find("cs_get_user_money"), 17, "cs_get_user_deaths");
    renamed.erase(renamed.find("// Counter"), 1);
    // With another size the change could be noticed without the stamp, and the test would no
    // longer prove what it is for.
    ASSERT_EQ(renamed.size(), cstrike.size());
    // Taken before the write and set ten seconds later afterwards. A quick rewrite alone could end
    // up with an equal stamp on a file system that keeps times coarsely.
    const auto stamp = fs::last_write_time(fs::u8path(tree.include("cstrike.inc")));
    test::writeBytes(tree.include("cstrike.inc"), renamed);
    fs::last_write_time(fs::u8path(tree.include("cstrike.inc")), stamp + std::chrono::seconds(10));
    EXPECT_EQ(explain(),
              "`cs_get_user_deaths` is declared in `cstrike.inc` (line 14): add "
              "`#include <cstrike>` near the top of the file.");
    // A file that comes later is read too; one that goes is forgotten.
    test::writeBytes(tree.include("aaa.inc"), "native cs_get_user_deaths(index);\n");
    EXPECT_EQ(explain(),
              "`cs_get_user_deaths` is declared in `aaa.inc` (line 1): add `#include <aaa>` near "
              "the top of the file.");
    fs::remove(fs::u8path(tree.include("aaa.inc")));
    // Both files that declare the name are gone now, so the answer must be empty again, as at the
    // start.
    fs::remove(fs::u8path(tree.include("cstrike.inc")));
    EXPECT_EQ(explain(), "");
}

TEST(ContextExplanation, LeavesOutBinaryIncludeFilesAndUnreadableSources) {
    const ContextTree tree;
    // A proper declaration stands ahead of the zero byte, so the empty answer shows that the file
    // as a whole is left out, not that the name was out of reach.
    std::string blob = "native blob_native();\n";
    // Appended as a char: the string literal "\0" would be taken as empty and add nothing.
    blob += '\0';
    blob += std::string(1000, 'x');
    test::writeBytes(tree.include("blob.inc"), blob);
    EXPECT_EQ(contextExplanation(17, {"blob_native"}, tree.plugin(), 8, tree.places(), kEnglish),
              "");
    const std::string missing = tree.src() + "missing.sma";
    // These explanations depend on the text of the source, so an unreadable one must give an empty
    // answer rather than an exception.
    for (const int number : {1, 35, 88, 217}) {
        EXPECT_EQ(contextExplanation(number, {";"}, missing, 2, tree.places(), kEnglish), "")
            << number;
    }
}

// All threads ask about the same tree, so they read the same include folder at the same time.
TEST(ContextExplanation, GivesOneAnswerFromSeveralThreads) {
    const ContextTree tree;
    const std::string expected =
        "`cs_get_user_money` is declared in `cstrike.inc` (line 14): add `#include <cstrike>` "
        "near the top of the file.";
    // Sized in advance, so that no thread makes the vector grow. Each one writes only its own 20
    // places and needs no lock: thread 2 in round 5 writes answers[45].
    std::vector<std::string> answers(4 * 20);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < 20; ++i) {
                answers[t * 20 + i] = contextExplanation(17, {"cs_get_user_money"}, tree.plugin(),
                                                         8, tree.places(), kEnglish);
            }
        });
    }
    // Joining comes before the answers are read, since only then are all the writes finished and
    // visible here. A std::thread destroyed while still joinable would end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& answer : answers) {
        EXPECT_EQ(answer, expected);
    }
}

}  // namespace
}  // namespace brassmill
