#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The text of an INI ("private profile") file with the rules Windows users know: section and key
// names compare without regard to letter case, blanks around names and values do not count, a
// value enclosed in matching single or double quotes reads without them, a value ends at a NUL,
// a key without "=" is an entry without a value (it reads as missing), lines starting with ';'
// are comments. Only text in, value or new text out: no file is touched here.
namespace brassmill {

// What the bytes of the text are, for comparing letters without regard to case.
enum class ProfileTextForm {
    Windows1251,  // an ANSI file on the systems the program is for
    Utf8,         // a file that says it is Unicode (a byte-order mark)
};

struct ProfileEntry {
    std::string_view key;
    std::string_view value;
};

// The UTF-8 name with its letter case folded as section names of Unicode text compare (the
// Latin and the Cyrillic letters): names that compare the same give the same key.
std::u32string foldedName(std::string_view name);

// Blanks and tabs off both ends.
std::string_view trimBlanks(std::string_view text);

// True when the text would end the line it is written on and start another (CR, LF or NUL).
bool breaksLine(std::string_view text);

// True when the section, key and value can be written and read back as themselves: none breaks
// a line, and the key would not read as a comment, a section or another key.
bool isStorableEntry(std::string_view section, std::string_view key, std::string_view value);

// The value of `key` in `section`, or nothing when the section or the entry is missing. Only
// the first section of the name counts, and in it the first entry of the key.
std::optional<std::string> profileValue(std::string_view text, std::string_view section,
                                        std::string_view key, ProfileTextForm form);

// A text read for many lookups, each as profileValue would give it. The first few names are
// looked for straight in the text, where only section lines are looked at, so a single lookup
// costs little however many sections there are; from then on every section is found once, so a
// lookup costs the size of its own section, not the text's. Lookups may come from several
// threads at once.
class ProfileSections {
public:
    ProfileSections() = default;
    ProfileSections(std::string text, ProfileTextForm form);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;

private:
    struct Span {
        std::size_t begin = 0;  // the section's line
        std::size_t end = 0;    // the next section's line, or the end of the text
    };
    // What lookups have learnt of the text: the spans of names looked for, then of all.
    struct Found {
        std::mutex mutex;
        std::size_t namesLookedFor = 0;
        bool everySection = false;
        // By name with letter case folded: the first section of the name, or none.
        std::unordered_map<std::u32string, std::optional<Span>> sections;
    };

    std::optional<Span> sectionNamed(std::string_view trimmedName) const;
    std::optional<Span> scanFor(std::string_view trimmedName) const;
    void findEverySection() const;

    std::string text_;
    ProfileTextForm form_ = ProfileTextForm::Windows1251;
    std::unique_ptr<Found> found_ = std::make_unique<Found>();
};

// Keeps, of a text handed over piece by piece, only what lookups in one section need: the first
// section of the name, from its line up to the next section's. For a lookup in a large file
// without holding all of it.
class ProfileSectionKeeper {
public:
    ProfileSectionKeeper(std::string section, ProfileTextForm form);

    // Takes the next piece of the text; false once the section is whole and no more is needed.
    bool add(std::string_view piece);
    // The section's text, once the text's last piece is in (empty when it has no such section):
    // a ProfileSections of it reads that section as one of the whole text does.
    std::string take();

private:
    void keepFrom(std::string_view lines);

    enum class State { Looking, Keeping, Done };
    std::string section_;
    ProfileTextForm form_;
    State state_ = State::Looking;
    std::string unfinished_;  // the text's last line so far, when it has no line end yet
    std::string kept_;
};

// The text with the entries set in `section` (created when missing), every other byte as it
// was; an existing entry keeps its key's spelling and its line end. Nothing when an entry is
// not storable (the text is then to be left alone).
std::optional<std::string> withProfileEntries(std::string_view text, std::string_view section,
                                              const std::vector<ProfileEntry>& entries,
                                              ProfileTextForm form);

}  // namespace brassmill
