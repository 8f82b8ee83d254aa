#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text inside the program is UTF-8; files and the compiler speak Windows-1251.
namespace brassmill {

// Every byte maps to one character (0x98, unassigned, to U+0098), so decoding loses nothing.
std::string decodeWindows1251(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// A line a console program printed: as UTF-8 when it is valid UTF-8 holding a byte above 0x7F
// (what today's editors save, and every path on Linux), else as Windows-1251. A line that is
// not wholly UTF-8 may mix both (a path in the ANSI code page and a UTF-8 source's text, or a
// UTF-8 path and a Windows-1251 source's text): each run of bytes above 0x7F is then read on
// its own, as UTF-8 when it is valid UTF-8, else as Windows-1251. A run that is one two-byte
// UTF-8 character only, which Windows-1251 text also makes by chance ("Т»", "Ці"), is read as
// the nearest other run is, so a Windows-1251 line stays Windows-1251.
std::string decodeUtf8OrWindows1251(std::string_view bytes);

// The Windows-1251 bytes of a UTF-8 text, or nothing when the text is not valid UTF-8
// or holds a character that Windows-1251 cannot hold.
std::optional<std::string> encodeWindows1251(std::string_view utf8);

// True when the text is valid UTF-8 and Windows-1251 has a byte for each of its characters.
bool fitsWindows1251(std::string_view utf8);

// Windows-1251 when the whole text fits in it, else the bytes unchanged: nothing is lost.
std::string encodeWindows1251OrKeep(std::string_view utf8);

}  // namespace brassmill
