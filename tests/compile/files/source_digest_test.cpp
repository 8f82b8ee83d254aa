#include "compile/files/source_digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace brassmill {
namespace {

namespace fs = std::filesystem;

TEST(Fnv1a64, MatchesThePublishedValues) {
    const struct {
        std::string bytes;
        std::uint64_t value;
    } cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const auto& c : cases) {
        Fnv1a64 hash;
        hash.add(c.bytes);
        EXPECT_EQ(hash.value(), c.value) << c.bytes;
    }
}

// Short texts take the tail steps alone; the longer ones also the 32-byte stripes. The first
// four are the published values; the last is what the algorithm gives, written down once a
// reference that gave the four had checked it: three whole stripes and every tail step.
TEST(XxHash64, MatchesThePublishedValues) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) {
        hundred += static_cast<char>(i);
    }
    const struct {
        std::string bytes;
        std::uint64_t value;
    } cases[] = {
        {"", 0xef46db3751d8e999ull},
        {"a", 0xd24ec4f1a98c6e5bull},
        {"abc", 0x44bc2cf5ad770999ull},
        {"Nobody inspects the spammish repetition", 0xfbcea83c8a378bf1ull},
        {hundred, 0x6ac1e58032166597ull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xxHash64(c.bytes), c.value) << c.bytes.size() << " bytes";
    }
}

TEST(Fnv1a64, FieldsDoNotRunTogether) {
    Fnv1a64 ab_c;
    ab_c.addField("ab");
    ab_c.addField("c");
    Fnv1a64 a_bc;
    a_bc.addField("a");
    a_bc.addField("bc");
    EXPECT_NE(ab_c.value(), a_bc.value());
}

// A source in "prog" with one include in "prog/include" and one beside it; "picked" is searched
// before "prog/include".
class SourceDigestTest : public testing::Test {
protected:
    void SetUp() override {
        write("prog/p.sma", "#include <a>\n#include \"b\"\n#tryinclude <maybe>\n");
        write("prog/include/a.inc", "native a();\n");
        write("prog/b.inc", "native b();\n");
    }
    void write(const std::string& relative, const std::string& bytes) const {
        const fs::path path = root_.path() / fs::u8path(relative);
        fs::create_directories(path.parent_path());
        test::writeBytes(path, bytes);
    }
    SourceDigest digest() const {
        return sourceDigest(
            root_.file("prog/p.sma"),
            {root_.file("prog/"), {root_.file("picked/"), root_.file("prog/include/")}});
    }

    test::TempFolder root_{"brassmill-digest"};
};

TEST_F(SourceDigestTest, IsSixteenHexDigitsThatStayForUnchangedFiles) {
    const SourceDigest first = digest();
    EXPECT_TRUE(first.trustworthy);
    EXPECT_EQ(first.text.size(), 16u);
    EXPECT_EQ(first.text.find_first_not_of("0123456789abcdef"), std::string::npos) << first.text;
    EXPECT_EQ(digest().text, first.text);
}

TEST_F(SourceDigestTest, ChangesWithAnyFileTheCompilerReads) {
    const std::string before = digest().text;
    const struct {
        const char* what;
        const char* file;
        const char* bytes;
    } edits[] = {
        {"one byte of the source", "prog/p.sma",
         "#include <a>\n#include \"b\"\n#tryinclude <maybf>\n"},
        {"an include", "prog/include/a.inc", "native a(x);\n"},
        {"an include beside the source", "prog/b.inc", "native b(); \n"},
        {"a #tryinclude that now exists", "prog/include/maybe.inc", ""},
        // The same bytes in another folder are another file.
        {"an include found elsewhere first", "picked/a.inc", "native a();\n"},
    };
    for (const auto& edit : edits) {
        SetUp();  // every other file back as it was
        fs::remove(root_.path() / "prog" / "include" / "maybe.inc");
        fs::remove(root_.path() / "picked" / "a.inc");
        ASSERT_EQ(digest().text, before);
        write(edit.file, edit.bytes);
        EXPECT_NE(digest().text, before) << edit.what;
    }
}

TEST_F(SourceDigestTest, IsNotTrustworthyWhenAnIncludeIsMissing) {
    fs::remove(root_.path() / "prog" / "b.inc");
    EXPECT_FALSE(digest().trustworthy);
}

}  // namespace
}  // namespace brassmill
