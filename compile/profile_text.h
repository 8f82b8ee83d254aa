#pragma once

#include <optional>
#include <string>
#include <string_view>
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

// The text with the entries set in `section` (created when missing), every other byte as it
// was; an existing entry keeps its key's spelling and its line end. Nothing when an entry is
// not storable (the text is then to be left alone).
std::optional<std::string> withProfileEntries(std::string_view text, std::string_view section,
                                              const std::vector<ProfileEntry>& entries,
                                              ProfileTextForm form);

}  // namespace brassmill
