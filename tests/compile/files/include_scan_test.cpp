/*
 * Checks how include directives are read from source text, where each one is looked for, and what
 * a whole scan finds. The tests go from plain text (includeDirectives) to plain paths
 * (includeSearchPaths) and then to real files in a temporary folder (scanIncludes). The file tests
 * write into that folder, scan, and turn the paths they get back into ones relative to it with
 * '/', so that one expected list serves both platforms. The last group scans through an
 * IncludeFileCache that lives for a whole test and compares the outcome with that of a new cache.
 */
#include "compile/files/include_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compile/files/include_file_cache.h"
#include "compile/files/source_digest.h"
#include "compile/platform/change_notices.h"
#include "compile/platform/system_services.h"
#include "tests/support/test_files.h"

namespace brassmill {

// For GoogleTest's messages, found beside the type.
void PrintTo(const IncludeDirective& d, std::ostream* out) {
    *out << (d.tryInclude ? "#tryinclude " : "#include ") << (d.angle ? "<" : "\"") << d.name
         << (d.angle ? ">" : "\"");
}

namespace {

namespace fs = std::filesystem;

using Directive = IncludeDirective;

// Only the text goes in, with no file behind it, so the form of a line and the comment or string
// still open from before it decide the result. An empty list means that the text holds no
// directive.
TEST(IncludeDirectives, ReadsTheDirectivesThatAreNotInComments) {
    // The fields are the name, angle and tryInclude, in that order: {"a", true, false} is #include
    // <a>, and {"b", false, true} is #tryinclude "b".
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
        // Whole lists are compared, so a directive too many, one too few or two in the wrong order
        // each fail the case.
        EXPECT_EQ(includeDirectives(c.text), c.directives) << c.what;
    }
}

// A full path written from the root with '/' in the platform's own form: on Windows on drive C.
std::string native(std::string path) {
    // The delimiters are replaced first because the next line looks for a leading one in the
    // platform's form. On Windows "/src/" becomes "\src\" and then "C:\src\"; text without a
    // leading delimiter gets no drive.
    std::replace(path.begin(), path.end(), '/', kPathDelimiter);
    return kPathDelimiter == '\\' && !path.empty() && path[0] == kPathDelimiter ? "C:" + path
                                                                                : path;
}

// The test makes no files: the list has to name the places in order whether or not anything stands
// there.
TEST(IncludeSearchPaths, ListsEveryPlaceTheCompilerTriesInItsOrder) {
    // The current folder comes first, then the folders searched for both kinds of include: /src/
    // as given with -i, and the default one last.
    const IncludeSearch search{native("/prog/"), {native("/src/"), native("/prog/include/")}};
    // The folder is the outer loop and the ending the inner one, so all four endings are tried in
    // one folder before the next: /prog/cfg, /prog/cfg.inc, /prog/cfg.p, /prog/cfg.pawn, then
    // /src/cfg.
    const auto tried = [](const std::vector<std::string>& folders, const std::string& name) {
        std::vector<std::string> paths;
        for (const std::string& folder : folders) {
            // The empty ending stands for the name as written. A name that has an extension still
            // gets the others: lib/my.inc is followed by lib/my.inc.inc.
            for (const char* ending : {"", ".inc", ".p", ".pawn"}) {
                paths.push_back(native(folder + name + ending));
            }
        }
        return paths;
    };
    const struct {
        const char* what;
        Directive directive;
        // For a quoted name this file's folder is a place too. /src/lib/my.inc adds /src/lib/,
        // which makes four folders and 16 paths; /prog/a.sma lies in the current folder, which is
        // listed once, so three folders and 12 paths remain.
        std::string includingFile;
        // For a quoted full path the one folder is "", which puts nothing in front: the list is
        // the path itself with its four endings.
        std::vector<std::string> paths;
    } cases[] = {
        {"quoted, in the source: the current folder (also the source's) once",
         {"cfg", false, false},
         "/prog/a.sma",
         tried({"/prog/", "/src/", "/prog/include/"}, "cfg")},
        {"quoted, nested: the current folder, the including file's, -i, the default",
         {"cfg", false, true},
         "/src/lib/my.inc",
         tried({"/prog/", "/src/lib/", "/src/", "/prog/include/"}, "cfg")},
        {"a name with a folder and an extension",
         {"lib/my.inc", false, false},
         "/prog/a.sma",
         tried({"/prog/", "/src/", "/prog/include/"}, "lib/my.inc")},
        {"angle: only -i and the default",
         {"cfg", true, false},
         "/src/lib/my.inc",
         tried({"/src/", "/prog/include/"}, "cfg")},
        {"quoted full path: as it is",
         {native("/abs/x"), false, false},
         "/prog/a.sma",
         tried({""}, "/abs/x")},
        {"angle full path: nowhere", {native("/abs/x"), true, false}, "/prog/a.sma", {}},
        {"empty name", {"", false, false}, "/prog/a.sma", {}},
    };
    for (const auto& c : cases) {
        // The directive's name goes in as the table has it, while the expected paths went through
        // native(): on Windows the '/' in lib/my.inc has to come out as '\'.
        EXPECT_EQ(includeSearchPaths(c.directive, native(c.includingFile), search), c.paths)
            << c.what;
    }
}

// A program folder "prog" (the compiler's current directory) holding the source copy p.sma, a
// picked source's folder "picked" given with -i, and the default include folder prog/include.
class ScanIncludesTest : public testing::Test {
protected:
    std::string source() const { return at("prog/p.sma"); }
    // The order counts: picked/ stands before prog/include/, so an angle include that both folders
    // hold is found in picked/.
    IncludeSearch search() const { return {at("prog/"), {at("picked/"), at("prog/include/")}}; }
    // The two parts are joined as text, which relies on folder() ending with the delimiter.
    // make_preferred() turns '/' into '\' on Windows, so the result can be compared with paths
    // from the scan character by character.
    std::string at(const std::string& relative) const {
        return root_->folder() + test::utf8(fs::u8path(relative).make_preferred());
    }
    void write(const std::string& relative, const std::string& bytes) const {
        const fs::path path = root_->path() / fs::u8path(relative);
        // Lets a case name a file several folders deep without making the folders first; folders
        // that already stand are no error.
        fs::create_directories(path.parent_path());
        test::writeBytes(path, bytes);
    }
    // A found path relative to the root, with '/' between its parts.
    std::string relative(const std::string& path) const {
        // Works on the text of the path alone, so it also serves for places where no file stands,
        // as the place visitor reports them.
        std::string text =
            test::utf8(fs::u8path(path).lexically_normal().lexically_relative(root_->path()));
        std::replace(text.begin(), text.end(), '\\', '/');
        return text;
    }

    // The new folder is made before the assignment destroys the old one, so both stand for a
    // moment. Paths taken from at() or source() earlier still name the old folder.
    void startAfresh() { root_ = std::make_unique<test::TempFolder>("brassmill-includes"); }

    // Held by pointer so that startAfresh() can put another folder in its place in the middle of a
    // test.
    std::unique_ptr<test::TempFolder> root_ =
        std::make_unique<test::TempFolder>("brassmill-includes");
};

// Each case is a folder tree of its own with prog/p.sma as the source. The endings, the order of
// folders and the nesting are tried with real files, since the first place that holds a file ends
// the search for that include.
TEST_F(ScanIncludesTest, FindsIncludesByTheCompilersRules) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // besides prog/p.sma
        std::string source;  // "ROOT/" stands for the root folder's full path
        // In the order of reading, depth first and without the source itself. With amxmodx, its
        // own core and float come before picked/core.inc, which the source's second line leads to;
        // the two core.inc files are different paths, so both are listed.
        std::vector<std::string> found;
        std::vector<std::string> missing;  // a "?" behind the name of a #tryinclude
    } cases[] = {
        {"quoted: the current folder first",
         {{"prog/a.inc", ""}, {"picked/a.inc", ""}, {"prog/include/a.inc", ""}},
         "#include \"a\"",
         {"prog/a.inc"},
         {}},
        {"unenclosed: as quoted",
         {{"prog/a.inc", ""}, {"picked/a.inc", ""}},
         "#include a",
         {"prog/a.inc"},
         {}},
        {"angle: not the current folder; -i folders first",
         {{"prog/a.inc", ""}, {"picked/a.inc", ""}, {"prog/include/a.inc", ""}},
         "#include <a>",
         {"picked/a.inc"},
         {}},
        {"quoted, not in the current folder: the -i folder",
         {{"picked/a.inc", ""}, {"prog/include/a.inc", ""}},
         "#include \"a\"",
         {"picked/a.inc"},
         {}},
        {"the default folder last",
         {{"prog/include/a.inc", ""}},
         "#include <a>",
         {"prog/include/a.inc"},
         {}},
        {"nested: beside the including file when the current folder has none",
         {{"prog/include/amxmodx.inc", "#include \"core\"\n#include <float>\n"},
          {"prog/include/core.inc", ""},
          {"picked/core.inc", ""},
          {"prog/include/float.inc", ""}},
         "#include <amxmodx>\n#include <core>",
         {"prog/include/amxmodx.inc", "prog/include/core.inc", "prog/include/float.inc",
          "picked/core.inc"},
         {}},
        {"nested: the current folder before the including file's",
         {{"picked/lib/my.inc", "#include \"cfg\""},
          {"picked/lib/cfg.inc", ""},
          {"prog/cfg.inc", ""}},
         "#include \"lib/my\"",
         {"picked/lib/my.inc", "prog/cfg.inc"},
         {}},
        {"nested: the including file's folder before -i",
         {{"picked/lib/my.inc", "#include \"cfg\""},
          {"picked/lib/cfg.inc", ""},
          {"picked/cfg.inc", ""}},
         "#include \"lib/my\"",
         {"picked/lib/my.inc", "picked/lib/cfg.inc"},
         {}},
        {"missing", {}, "#include \"gone\"\n#tryinclude <maybe>", {}, {"gone", "maybe?"}},
        {"a cycle, and the source included again",
         {{"prog/a.inc", "#include \"b\""}, {"prog/b.inc", "#include \"a\"\n#include \"p.sma\""}},
         "#include \"a\"",
         {"prog/a.inc", "prog/b.inc"},
         {}},
        {"each file once",
         {{"prog/include/a.inc", ""}},
         "#include <a>\n#include <a.inc>",
         {"prog/include/a.inc"},
         {}},
        {"endings: the name as written, then .inc, .p, .pawn",
         {{"prog/x.txt", ""},
          {"prog/x.txt.inc", ""},
          {"prog/cfg", ""},
          {"prog/cfg.inc", ""},
          {"prog/v1.2/z.inc", ""},
          {"prog/r.inc", ""},
          {"prog/r.p", ""},
          {"prog/w.p", ""},
          {"prog/w.pawn", ""},
          {"prog/q.pawn", ""}},
         "#include \"x.txt\"\n#include \"cfg\"\n#include \"v1.2/z\"\n#include \"r\"\n"
         "#include \"w\"\n#include \"q\"",
         {"prog/x.txt", "prog/cfg", "prog/v1.2/z.inc", "prog/r.inc", "prog/w.p", "prog/q.pawn"},
         {}},
        {"an ending at each place before the next place",
         {{"prog/a.pawn", ""}, {"picked/a.inc", ""}},
         "#include \"a\"",
         {"prog/a.pawn"},
         {}},
        {"a folder of the name is no file",
         {{"prog/a.inc/f", ""}, {"prog/include/a.inc", ""}},
         "#include \"a\"",
         {"prog/include/a.inc"},
         {}},
        {"a full path: quoted as it is, never in an include folder",
         {{"elsewhere/f.inc", ""}, {"prog/include/ROOT/elsewhere/f.inc", ""}},
         "#include \"ROOT/elsewhere/f\"\n#tryinclude <ROOT/elsewhere/f>",
         {"elsewhere/f.inc"},
         {"ROOT/elsewhere/f?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left by an earlier case would be found: prog/a.inc from the first would win in the
        // fourth, which expects picked/a.inc.
        startAfresh();
        const auto rooted = [&](std::string text) {
            // Each search starts again at the beginning of the text, so the loop ends only if the
            // folder's own path does not hold "ROOT/".
            for (auto at = text.find("ROOT/"); at != std::string::npos; at = text.find("ROOT/")) {
                // 5 is the length of "ROOT/": the slash goes too, because folder() brings its own
                // delimiter.
                text.replace(at, 5, root_->folder());
            }
            return text;
        };
        write("prog/p.sma", rooted(c.source));
        for (const auto& [path, bytes] : c.files) {
            // Where a full path put behind an include folder would lead; no such path on Windows.
            const auto inside = path.find("/ROOT/");
            if (inside == std::string::npos) {
                write(path, bytes);
            } else if (kPathDelimiter == '/') {
                // For prog/include/ROOT/elsewhere/f.inc, inside is 12: "prog/include" is kept, and
                // "ROOT/elsewhere/f.inc" becomes a full path that starts with '/'. With /tmp/t/ as
                // the root the file is written to prog/include/tmp/t/elsewhere/f.inc, and
                // <ROOT/elsewhere/f> must not find it.
                write(path.substr(0, inside) + rooted(path.substr(inside + 1)), bytes);
            }
        }
        const IncludeScan scan = scanIncludes(source(), search());
        std::vector<std::string> found;
        for (const std::string& path : scan.files) {
            found.push_back(relative(path));
        }
        std::vector<std::string> missing;
        std::vector<std::string> expectedMissing;
        for (const MissingInclude& include : scan.missing) {
            // Puts name and kind into one text, so a #tryinclude reported as a plain #include
            // fails the comparison.
            missing.push_back(include.name + (include.tryInclude ? "?" : ""));
            // In these cases each missing include is named by p.sma itself, not by a nested file.
            EXPECT_EQ(include.includedFrom, source());
        }
        for (const std::string& name : c.missing) {
            // The scan reports a name as the directive wrote it, and the written source holds the
            // real root in place of "ROOT/".
            expectedMissing.push_back(rooted(name));
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(missing, expectedMissing);
        // An include that is not found does not make a scan incomplete: this holds for the cases
        // with missing names too.
        EXPECT_TRUE(scan.complete);
    }
}

// A #tryinclude that finds nothing is allowed, in the source and in a nested file alike; a plain
// #include that finds nothing is not, even one level down.
TEST_F(ScanIncludesTest, OnlyAMissingIncludeLeavesSomethingUnfound) {
    write("prog/p.sma", "#tryinclude <maybe>\n#include <a>");
    write("prog/include/a.inc", "#tryinclude \"also maybe\"");
    EXPECT_TRUE(scanIncludes(source(), search()).everythingFound());

    // Replaces the text of a.inc. The source stays as it was, so the second result can differ only
    // through the nested file.
    write("prog/include/a.inc", "#include \"gone\"");
    EXPECT_FALSE(scanIncludes(source(), search()).everythingFound());
}

TEST_F(ScanIncludesTest, AnUnreadableSourceLeavesTheScanIncomplete) {
    const IncludeScan scan = scanIncludes(at("prog/none.sma"), search());
    EXPECT_FALSE(scan.complete);
    // With no directive read there is no include to call missing, so this has to follow from the
    // scan being incomplete.
    EXPECT_FALSE(scan.everythingFound());
}

TEST_F(ScanIncludesTest, GivesUpOnNestingDeeperThanAnyPlugin) {
    write("prog/p.sma", "#include \"f0\"");
    // Makes f0.inc to f99.inc, each including the next; f99.inc names f100, which is not written.
    for (int i = 0; i < 100; ++i) {
        write("prog/f" + std::to_string(i) + ".inc", "#include \"f" + std::to_string(i + 1) + "\"");
    }
    const IncludeScan scan = scanIncludes(source(), search());
    EXPECT_FALSE(scan.complete);
    EXPECT_FALSE(scan.everythingFound());
    // A scan without a limit would list all 100 files and be complete, with only f100 missing. The
    // limit itself is not pinned here, just that it lies below this depth.
    EXPECT_LT(scan.files.size(), 100u);
}

TEST_F(ScanIncludesTest, TellsEachFileReadTheSourceFirstAndEachPlaceLookedAt) {
    write("prog/p.sma", "#include <a>\n");
    write("prog/include/a.inc", "#include \"b\"\n");
    write("prog/include/b.inc", "bytes of b");
    std::vector<std::pair<std::string, std::uint64_t>> files;
    std::vector<std::vector<Directive>> directives;
    std::vector<std::string> places;
    ScanVisitors visit;
    // The visitors fill the lists while scanIncludes runs, so the lists hold the order of the
    // calls. The hash shows that the visitor gets the file's own bytes, not just its path.
    visit.file = [&](const std::string& path, const ScannedFile& file) {
        files.emplace_back(relative(path), file.contentHash);
        directives.push_back(file.directives);
    };
    visit.place = [&](const std::string& place) { places.push_back(relative(place)); };
    scanIncludes(source(), search(), visit);
    const std::vector<std::pair<std::string, std::uint64_t>> expectedFiles = {
        {"prog/p.sma", xxHash64("#include <a>\n")},
        {"prog/include/a.inc", xxHash64("#include \"b\"\n")},
        {"prog/include/b.inc", xxHash64("bytes of b")}};
    EXPECT_EQ(files, expectedFiles);
    const std::vector<std::vector<Directive>> expectedDirectives = {
        {{"a", true, false}}, {{"b", false, false}}, {}};
    // b.inc has no directives, yet it is reported, with an empty list.
    EXPECT_EQ(directives, expectedDirectives);
    // Up to the file found, and no further.
    const std::vector<std::string> expectedPlaces = {
        "picked/a",       "picked/a.inc",       "picked/a.p",     "picked/a.pawn",
        "prog/include/a", "prog/include/a.inc", "prog/b",         "prog/b.inc",
        "prog/b.p",       "prog/b.pawn",        "prog/include/b", "prog/include/b.inc"};
    // <a> misses all four endings in picked/ and is found at the second in prog/include/: six
    // places. "b", named in prog/include/a.inc, misses four in prog/ and is found at the second
    // beside that file: six more. picked/ is not tried for it, as the including file's folder
    // comes first.
    EXPECT_EQ(places, expectedPlaces);
}

// Where the system tells of changes, what one source's scan found below its directives is taken
// for the next source with the same directives in the same folder, without a look at the files.
// It must give what a scan of its own gives, for each source, and nothing once anything changed.
class KeptScansTest : public ScanIncludesTest {
protected:
    void SetUp() override {
        // Without notices of changes the comparisons would pass without testing anything kept. A
        // skip in SetUp also keeps GoogleTest from running the test's body.
        if (!ChangeNotices().followFolder(root_->folder())) {
            GTEST_SKIP() << "the system tells of no change in " << root_->folder();
        }
        // A folder that does not stand cannot be followed: nothing would be kept.
        fs::create_directories(root_->path() / "picked");
    }
    // As an include file nobody edits: a file written just now is never kept.
    void writeSettled(const std::string& relative, const std::string& bytes) const {
        write(relative, bytes);
        // Has to come after the write, which sets the time to now.
        fs::last_write_time(root_->path() / fs::u8path(relative),
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    // The files read with their hashes, and the missing includes with where they are missing.
    using Outcome = std::pair<std::vector<std::pair<std::string, std::uint64_t>>,
                              std::vector<std::pair<std::string, std::string>>>;
    Outcome scanned(const std::string& source, IncludeFileCache& cache) const {
        Outcome outcome;
        ScanVisitors visit;
        // Taken from the visitor rather than from scan.files, so that the source and the hashes
        // are compared too: a result from the cache has to report its files just as a fresh scan
        // does.
        visit.file = [&](const std::string& path, const ScannedFile& file) {
            outcome.first.emplace_back(relative(path), file.contentHash);
        };
        const IncludeScan scan = scanIncludes(at(source), search(), visit, &cache);
        for (const MissingInclude& missing : scan.missing) {
            // Where an include is missing is part of the outcome: <gone> in two.sma must be
            // reported from two.sma, even if one.sma's scan was the one kept.
            outcome.second.emplace_back(missing.name, relative(missing.includedFrom));
        }
        return outcome;
    }
    // The same through the kept cache and a cache of its own that keeps nothing yet.
    void expectAsAlone(const std::string& source, const char* when) {
        IncludeFileCache alone;
        EXPECT_EQ(scanned(source, kept_), scanned(source, alone)) << source << ", " << when;
    }

    // GoogleTest makes a new fixture for each test, so nothing kept passes from one test to
    // another. As a member of the derived class it is destroyed before root_.
    IncludeFileCache kept_;
};

TEST_F(KeptScansTest, GivesEachSourceWhatItsOwnScanGives) {
    const std::string directives = "#include <x>\n#tryinclude <gone>\n";
    for (const char* source : {"prog/one.sma", "prog/two.sma", "prog/three.sma"}) {
        // The closing comment gives each source bytes and a hash of its own while the directives
        // stay the same, so one source's result handed to another unchanged would show.
        writeSettled(source, directives + "// " + source + "\n");
    }
    writeSettled("prog/include/x.inc", "#include \"y\"\n");
    writeSettled("prog/include/y.inc", "#define Y 1\n");
    for (const char* source : {"prog/one.sma", "prog/two.sma", "prog/three.sma"}) {
        expectAsAlone(source, "nothing changed");
    }
    // Written to the same size with its time set back, made where nothing was, removed again.
    writeSettled("prog/include/y.inc", "#define Y 2\n");
    // y.inc is two steps below the source, through x.inc. Neither of those changed, so only the
    // hash of y.inc tells an old result from a new one.
    expectAsAlone("prog/two.sma", "an include written");
    writeSettled("prog/include/gone.inc", "");
    // gone.inc has to move from the missing includes to the files read, though nothing that was
    // read before has changed.
    expectAsAlone("prog/three.sma", "a missing include made");
    expectAsAlone("prog/one.sma", "a missing include made, again");
    fs::remove(root_->path() / "prog/include/gone.inc");
    // Now the kept result names a file that no longer stands, and <gone> has to be missing again.
    expectAsAlone("prog/two.sma", "the include removed again");
}

// The compiler reads a file once: a source that another source's includes lead to does not
// read itself again.
TEST_F(KeptScansTest, ASourceThatAnotherSourcesIncludesReadIsNotReadTwice) {
    // Both sources hold these lines in the same folder, so what is kept for one can serve the
    // other, although one.sma is an include for two.sma and the source itself in its own scan.
    const std::string directives = "#include <x>\n#include \"one.sma\"\n";
    writeSettled("prog/one.sma", directives);
    writeSettled("prog/two.sma", directives);
    writeSettled("prog/include/x.inc", "");
    expectAsAlone("prog/two.sma", "first");
    expectAsAlone("prog/two.sma", "again");
    expectAsAlone("prog/one.sma", "the source another source's includes read");
    // The two are one.sma and x.inc. Taking over what two.sma's includes led to as it is would
    // list one.sma a second time, making three. The count is checked apart because expectAsAlone
    // only shows that both scans agree.
    EXPECT_EQ(scanned("prog/one.sma", kept_).first.size(), 2u);
}

}  // namespace
}  // namespace brassmill
