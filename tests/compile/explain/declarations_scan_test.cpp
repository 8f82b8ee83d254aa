/*
 * Runs the declaration scanner and its two companions over short literal texts and compares the
 * results with hand-written tables. A scan's result is first cut down to name, kind and line, so
 * that a whole list can be compared in one expectation; a function's head is checked by a test of
 * its own. The splitting of parameters and the distance between names start from literal strings,
 * not from a scan, so a failure there does not point at the scanner. Table rows share one loop per
 * test and print their input on failure to tell them apart.
 */
#include "compile/explain/declarations_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/explain/declarations_index.h"

namespace brassmill {
namespace {

using Kind = Declaration::Kind;

// The part of a Declaration that the tables spell out; the head is left out. Rows are
// brace-initialised, so the order of the members matters.
struct Named {
    std::string name;
    Kind kind;
    int line;

    bool operator==(const Named&) const = default;
};

// GoogleTest finds this by argument lookup and uses it for failed lists. The kind is printed as
// the number of its enumerator.
std::ostream& operator<<(std::ostream& out, const Named& named) {
    return out << named.name << "/" << static_cast<int>(named.kind) << "@" << named.line;
}

// Keeps the order of the scan and any repeats, so the comparison checks those too.
std::vector<Named> named(std::string_view text) {
    std::vector<Named> result;
    for (const Declaration& declaration : declarationsIn(text)) {
        result.push_back({declaration.name, declaration.kind, declaration.line});
    }
    return result;
}

TEST(DeclarationsIn, FindsEachKindOfTopLevelName) {
    const struct {
        const char* text;
        std::vector<Named> expected;
    } cases[] = {
        {"native get_user_name(index, name[], len);\nnative Float:get_gametime()",
         {{"get_user_name", Kind::Native, 1}, {"get_gametime", Kind::Native, 2}}},
        {"forward client_connect(id);\nforward bool:allowed()",
         {{"client_connect", Kind::Forward, 1}, {"allowed", Kind::Forward, 2}}},
        // A stock's body holds locals, not declarations; the next stock is found after it.
        {"stock give(id)\n{\n\tnew local = 1;\n\tif (id) { return local; }\n\treturn 0;\n}\n"
         "static stock Float:half(Float:x) { return x / 2.0; }",
         {{"give", Kind::Stock, 1}, {"half", Kind::Stock, 7}}},
        {"public plugin_init()\n{\n}\nhelper(a)\n{\n\treturn a;\n}",
         {{"plugin_init", Kind::Function, 1}, {"helper", Kind::Function, 4}}},
        {"#define MAX 32\n  #  define SQUARE(%1) ((%1)*(%1))\n#define LONG \\\n  1\n#define AFTER",
         {{"MAX", Kind::Define, 1},
          {"SQUARE", Kind::Define, 2},
          {"LONG", Kind::Define, 3},
          {"AFTER", Kind::Define, 5}}},
        {"enum _:Data { Float:pos[3], name[32] = {0}, Count }\nenum Team (<<= 1) { A = 1, B }",
         {{"Data", Kind::EnumConstant, 1},
          {"pos", Kind::EnumConstant, 1},
          {"name", Kind::EnumConstant, 1},
          {"Count", Kind::EnumConstant, 1},
          {"Team", Kind::EnumConstant, 2},
          {"A", Kind::EnumConstant, 2},
          {"B", Kind::EnumConstant, 2}}},
        {"const MAX_PLAYERS = 32;\nnew const VERSION[] = \"1.0\", Float:SPEED = 1.5;\n"
         "new g_score[33] = {0, ...}, g_on\nstatic g_last;",
         {{"MAX_PLAYERS", Kind::Constant, 1},
          {"VERSION", Kind::Constant, 2},
          {"SPEED", Kind::Constant, 2},
          {"g_score", Kind::Variable, 3},
          {"g_on", Kind::Variable, 3},
          {"g_last", Kind::Variable, 4}}},
        // Comments, strings and operators declare nothing, and do not hide what follows them.
        {"// native in_comment();\n/* stock\n also_comment() {} */\nnew s[] = \"native x(); {\";\n"
         "native Float:operator*(Float:a, Float:b) = floatmul;\n"
         "stock Float:operator++(Float:a) { return a + 1.0; }\nnative after_operators();",
         {{"s", Kind::Variable, 4}, {"after_operators", Kind::Native, 7}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(named(c.text), c.expected) << c.text;
    }
}

// A head ends at the closing parenthesis. A line break or a run of blanks shrinks to one blank,
// and blanks next to parentheses or before a comma go.
TEST(DeclarationsIn, KeepsAFunctionsHeadWithoutComments) {
    const std::vector<Declaration> declarations = declarationsIn(
        "native set_task(Float:time, const function[], id = 0, /* data */ const any:parameter[] "
        "= \"\",\n                len = 0);\nstock  spaced ( a ,  b )\n{\n}");
    // Stops the test before the indexing below if the scan found fewer than two.
    ASSERT_EQ(declarations.size(), 2u);
    EXPECT_EQ(declarations[0].head,
              "native set_task(Float:time, const function[], id = 0, const any:parameter[] = "
              "\"\", len = 0)");
    EXPECT_EQ(declarations[1].head, "stock spaced (a, b)");
}

// Commas inside strings and braces do not split: the second head holds five commas but gives three
// parameters. Empty parentheses give an empty list, not one empty parameter.
TEST(HeadParameters, SplitsAtTopLevelCommas) {
    const struct {
        const char* head;
        std::vector<std::string> parameters;
    } cases[] = {
        {"native f(a, const b[], c = 1)", {"a", "const b[]", "c = 1"}},
        {"native f(const s[] = \"a,b\", Float:v[3] = {1.0, 2.0, 3.0}, any:...)",
         {"const s[] = \"a,b\"", "Float:v[3] = {1.0, 2.0, 3.0}", "any:..."}},
        {"native f()", {}},
        {"no parameters", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(headParameters(c.head), c.parameters) << c.head;
    }
}

// A result of limit + 1 means "further than the limit", not an exact distance. "a" needs five
// insertions to become "abcdef", but with limit 2 the answer is 3. A change of letter case costs
// one edit, as any other replacement does.
TEST(NameDistance, CountsSingleLetterEditsUpToTheLimit) {
    const struct {
        const char* a;
        const char* b;
        std::size_t limit;
        std::size_t distance;
    } cases[] = {
        {"cs_get_user_money", "cs_get_user_money", 2, 0},
        {"cs_get_user_mony", "cs_get_user_money", 2, 1},
        {"cs_get_usre_money", "cs_get_user_money", 2, 1},  // two neighbours swapped
        {"cs_set_user_monney", "cs_get_user_money", 2, 2},
        {"Money", "money", 2, 1},
        {"kitten", "sitting", 5, 3},
        {"kitten", "sitting", 1, 2},  // past the limit: limit + 1
        {"a", "abcdef", 2, 3},
        {"", "ab", 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameDistance(c.a, c.b, c.limit), c.distance) << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace brassmill
