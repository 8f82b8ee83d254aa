/*
 * Exercises include handling at two levels: includeDirectives, which picks directives out of
 * source text, and scanIncludes, which follows them from file to file on disk. The first needs
 * only a table of texts. The second runs in a fixture that lays out a small tree in a temporary
 * folder: a test writes files, scans from source() through includeFolders(), then turns the found
 * paths back into root-relative ones to compare them. A scan's result has separate parts for files
 * found, includes missing and whether the scan was complete, and everythingFound() depends on the
 * last two.
 */
#include "compile/include_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test_files.h"

namespace brassmill {

// For GoogleTest's messages, found beside the type.
void PrintTo(const IncludeDirective& d, std::ostream* out) {
    *out << (d.tryInclude ? "#tryinclude " : "#include ") << (d.angle ? "<" : "\"") << d.name
         << (d.angle ? ">" : "\"");
}

namespace {

namespace fs = std::filesystem;

using Directive = IncludeDirective;

TEST(IncludeDirectives, ReadsTheDirectivesThatAreNotInComments) {
    // Fields run name, angle, tryInclude, so this is a plain #include <a>. A row that expects only
    // this one often has a decoy <b> that must not be reported.
    const Directive a{"a", true, false};
    const struct {
        const char* what;
        std::string text;
        std::vector<Directive> directives;
    } cases[] = {
        {"angle", "#include <amxmodx>", {{"amxmodx", true, false}}},
        {"quoted, blanks before and after, CR LF",
         " \t#include \"my file.inc\"  \r\n",
         {{"my file.inc", false, false}}},
        {"tryinclude", "#tryinclude <opt>\n", {{"opt", true, true}}},
        {"blanks inside the brackets", "#include < a >", {a}},
        {"no blank after the word", "#include<a>", {a}},
        {"blank after '#'", "#  include <a>", {a}},
        {"unenclosed name", "#include a.inc  ", {{"a.inc", false, false}}},
        {"unclosed quote", "#include \"a.inc", {{"a.inc", false, false}}},
        {"several, in order",
         "#include <a>\r\npublic f() {}\r\n#tryinclude \"b\"\r\n#include <c>",
         {a, {"b", false, true}, {"c", true, false}}},
        {"another word", "#includes <a>\n#define include <a>\n#pragma include <a>", {}},
        {"not at the start of a line", "new x; #include <a>", {}},
        {"behind //", "// #include <a>\n  //#include <b>", {}},
        {"comment behind the directive", "#include <a> // <b>", {a}},
        {"inside /* */ over lines", "/*\n#include <b>\n*/\n#include <a>", {a}},
        {"after a comment on the same line", "/* old */ #include <a>", {a}},
        {"after a comment that ends the line", "/*\n */ #include <a>", {a}},
        {"a comment opened behind a directive", "#include <a> /* note\n#include <b>\n*/", {a}},
        {"/* inside a string starts nothing", "new s[] = \"/*\";\n#include <a>", {a}},
        {"escaped quotes inside a string", "new s[] = \"^\"/*\\\"\";\n#include <a>", {a}},
        // Which character escapes a quote is the source's choice: a "/*" behind a quote may be
        // inside a string, so it is taken for code, and its "*/" then counts for nothing.
        {"a /* behind a quote",
         "x = '\"'; /* \"\n#include <b>\n*/ #include <a>",
         {{"b", true, false}, a}},
        {"a /* behind a string that holds an escaped quote",
         "s = \"a\\\" + \"/*\";\n#include <a>\n s = \"*/\";",
         {a}},
        {"a string never closed ends with its line", "new s[] = \"/*\n#include <a>", {a}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(includeDirectives(c.text), c.directives) << c.what;
    }
}

// A program folder "prog" holding the source copy p.sma, a picked source's folder "picked", and
// the compiler's include folders prog/include and include (the program folder's parent's).
class ScanIncludesTest : public testing::Test {
protected:
    std::string source() const { return at("prog/p.sma"); }
    // The order is the search order. The rows for angle names depend on it: picked/ wins over
    // prog/include/, which wins over include/.
    std::vector<std::string> includeFolders() const {
        return {at("picked/"), at("prog/include/"), at("include/")};
    }
    // The relative part is joined on as text, not as a path, so root_->folder() has to end with a
    // delimiter. A closing '/' in the argument is kept, which gives the include folders theirs.
    std::string at(const std::string& relative) const {
        return root_->folder() + test::utf8(fs::u8path(relative).make_preferred());
    }
    // Makes the parent folders first, so a row can name a file such as prog/v1.2/z.inc without
    // setting anything up. Tests also call it again on the same path to replace a file's content.
    void write(const std::string& relative, const std::string& bytes) const {
        const fs::path path = root_->path() / fs::u8path(relative);
        fs::create_directories(path.parent_path());
        test::writeBytes(path, bytes);
    }
    // A found path relative to the root, with '/' between its parts.
    std::string relative(const std::string& path) const {
        // Works on the text of the path alone and never asks the disk, so it gives the expected
        // name only if the scan's paths begin with the root spelled as root_->path() spells it.
        std::string text =
            test::utf8(fs::u8path(path).lexically_normal().lexically_relative(root_->path()));
        std::replace(text.begin(), text.end(), '\\', '/');
        return text;
    }

    // Needed only where one test runs many rows, since GoogleTest builds a new fixture for each
    // test. The new folder is made before the old one is destroyed, so both exist for a moment.
    void startAfresh() { root_ = std::make_unique<test::TempFolder>("brassmill-includes"); }

    std::unique_ptr<test::TempFolder> root_ =
        std::make_unique<test::TempFolder>("brassmill-includes");
};

// The order of `found` is checked too, and it is depth first. In the nested row <amxmodx> leads to
// "core" beside it and then <float>, and only after those does the source's own <core> find
// picked/core.inc. In the cycle row a.inc and b.inc are listed once each, and the source is not
// listed though b.inc includes it.
TEST_F(ScanIncludesTest, FindsIncludesByTheCompilersRules) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // besides prog/p.sma
        std::string source;
        std::vector<std::string> found;
        std::vector<std::string> missing;  // a "?" behind the name of a #tryinclude
    } cases[] = {
        {"quoted: the including file's folder first",
         {{"prog/a.inc", ""}, {"picked/a.inc", ""}, {"prog/include/a.inc", ""}},
         "#include \"a\"",
         {"prog/a.inc"},
         {}},
        {"unenclosed: as quoted",
         {{"prog/a.inc", ""}, {"picked/a.inc", ""}},
         "#include a",
         {"prog/a.inc"},
         {}},
        {"angle: not the including file's folder; -i folders first",
         {{"prog/a.inc", ""}, {"picked/a.inc", ""}, {"prog/include/a.inc", ""}},
         "#include <a>",
         {"picked/a.inc"},
         {}},
        {"quoted, not beside: the -i folder",
         {{"picked/a.inc", ""}, {"prog/include/a.inc", ""}},
         "#include \"a\"",
         {"picked/a.inc"},
         {}},
        {"the program folder's include before its parent's",
         {{"prog/include/a.inc", ""}, {"include/a.inc", ""}},
         "#include <a>",
         {"prog/include/a.inc"},
         {}},
        {"the parent's include", {{"include/a.inc", ""}}, "#include <a>", {"include/a.inc"}, {}},
        {"nested, quoted names beside the file that includes them",
         {{"prog/include/amxmodx.inc", "#include \"core\"\n#include <float>\n"},
          {"prog/include/core.inc", ""},
          {"picked/core.inc", ""},
          {"prog/include/float.inc", ""}},
         "#include <amxmodx>\n#include <core>",
         {"prog/include/amxmodx.inc", "prog/include/core.inc", "prog/include/float.inc",
          "picked/core.inc"},
         {}},
        {"nested in a subfolder named by the directive",
         {{"prog/lib/x.inc", "#include \"y\""}, {"prog/lib/y.inc", ""}, {"prog/y.inc", ""}},
         "#include \"lib/x.inc\"",
         {"prog/lib/x.inc", "prog/lib/y.inc"},
         {}},
        {"missing", {}, "#include \"gone\"\n#tryinclude <maybe>", {}, {"gone", "maybe?"}},
        {"a cycle, and the source included again",
         {{"prog/a.inc", "#include \"b\""}, {"prog/b.inc", "#include \"a\"\n#include \"p.sma\""}},
         "#include \"a\"",
         {"prog/a.inc", "prog/b.inc"},
         {}},
        {"each file once",
         {{"include/a.inc", ""}},
         "#include <a>\n#include <a.inc>",
         {"include/a.inc"},
         {}},
        {"extensions: kept, or .inc added to the file name",
         {{"prog/x.txt", ""},
          {"prog/x.txt.inc", ""},
          {"prog/noext", ""},
          {"prog/noext.inc", ""},
          {"prog/v1.2/z.inc", ""}},
         "#include \"x.txt\"\n#include \"noext\"\n#include \"v1.2/z\"",
         {"prog/x.txt", "prog/noext.inc", "prog/v1.2/z.inc"},
         {}},
        {"a folder of the name is no file",
         {{"prog/a.inc/f", ""}, {"include/a.inc", ""}},
         "#include \"a\"",
         {"include/a.inc"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, files of earlier rows would answer later ones: the row for the parent's
        // include would find the prog/include/a.inc left by the row before it.
        startAfresh();
        write("prog/p.sma", c.source);
        for (const auto& [path, bytes] : c.files) {
            write(path, bytes);
        }
        const IncludeScan scan = scanIncludes(source(), includeFolders());
        std::vector<std::string> found;
        for (const std::string& path : scan.files) {
            found.push_back(relative(path));
        }
        std::vector<std::string> missing;
        for (const MissingInclude& include : scan.missing) {
            // The mark puts name and kind into one string, so a #tryinclude reported as a plain
            // #include fails the comparison below.
            missing.push_back(include.name + (include.tryInclude ? "?" : ""));
            // Holds because the rows with missing names have them in the source itself, not in a
            // nested file.
            EXPECT_EQ(include.includedFrom, source());
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(missing, c.missing);
        // True for the row with missing files as well: a name that is not found does not make a
        // scan incomplete.
        EXPECT_TRUE(scan.complete);
    }
}

TEST_F(ScanIncludesTest, OnlyAMissingIncludeLeavesSomethingUnfound) {
    write("prog/p.sma", "#tryinclude <maybe>\n#include <a>");
    // The second optional name sits in a nested file, so tolerance for a missing #tryinclude is
    // checked below the source too.
    write("include/a.inc", "#tryinclude \"also maybe\"");
    EXPECT_TRUE(scanIncludes(source(), includeFolders()).everythingFound());

    // Only the nested file changes, from an optional name to a required one, so that alone must
    // turn the answer to false.
    write("include/a.inc", "#include \"gone\"");
    EXPECT_FALSE(scanIncludes(source(), includeFolders()).everythingFound());
}

TEST_F(ScanIncludesTest, AnUnreadableSourceLeavesTheScanIncomplete) {
    const IncludeScan scan = scanIncludes(at("prog/none.sma"), includeFolders());
    EXPECT_FALSE(scan.complete);
    // With the source unread there are no directives that could be missing, so this must come from
    // the incomplete scan.
    EXPECT_FALSE(scan.everythingFound());
}

TEST_F(ScanIncludesTest, GivesUpOnNestingDeeperThanAnyPlugin) {
    write("prog/p.sma", "#include \"f0\"");
    // Builds a chain in which f0 includes f1 and so on up to f99, which includes f100, a file that
    // is never written.
    for (int i = 0; i < 100; ++i) {
        write("prog/f" + std::to_string(i) + ".inc", "#include \"f" + std::to_string(i + 1) + "\"");
    }
    const IncludeScan scan = scanIncludes(source(), includeFolders());
    EXPECT_FALSE(scan.complete);
    EXPECT_FALSE(scan.everythingFound());
    // This and `complete` show that the scan stopped early. A scan without a limit would list all
    // 100 files, f0 to f99, and everythingFound() would still be false because f100 is missing.
    EXPECT_LT(scan.files.size(), 100u);
}

TEST_F(ScanIncludesTest, ShowsEachFileWithItsBytesTheSourceFirst) {
    write("prog/p.sma", "#include <a>\n");
    write("include/a.inc", "#include <b>\n");
    write("include/b.inc", "bytes of b");
    std::vector<std::pair<std::string, std::string>> seen;
    // The bytes come as a view, so they are copied here to be compared after the scan has
    // returned.
    scanIncludes(source(), includeFolders(), [&](const std::string& path, std::string_view bytes) {
        seen.emplace_back(relative(path), std::string(bytes));
    });
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"prog/p.sma", "#include <a>\n"},
        {"include/a.inc", "#include <b>\n"},
        {"include/b.inc", "bytes of b"}};
    // The source is shown to the callback although it is not among the scan's files, and b.inc,
    // reached only through a.inc, comes after it.
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace brassmill
