#pragma once

#include <optional>
#include <string>
#include <string_view>

// INI ("private profile") files with the rules Windows users know: section and key names compare
// without regard to letter case, blanks around names and values do not count, a value enclosed
// in matching single or double quotes reads without them, a value ends at a NUL, a key without
// "=" is an entry without a value (it reads as missing), lines starting with ';' are comments.
// Names and values are bytes, compared as Windows-1251 text.
namespace brassmill {

// The value of `key` in `section`, or nothing when the file, the section or the entry is
// missing. A file that is not an INI file at all reads as having no sections.
std::optional<std::string> readProfileString(const std::string& path, std::string_view section,
                                             std::string_view key);

// Sets `key` in `section` to `value`, creating the file, section and entry when missing.
// Everything else in the file keeps its meaning. On POSIX it also stays byte for byte as it
// was and the file is replaced whole, so a crash never leaves it half written; on Windows the
// system's profile service writes the file in its own form. False when it cannot be written.
bool writeProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

// Asks for the file to be on disk now (Windows caches profile writes). Outcome not reported.
void flushProfile(const std::string& path);

}  // namespace brassmill
