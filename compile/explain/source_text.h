#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reading the author's files for an explanation: bounded, so a huge file, a pipe or a binary
// file costs little and stalls nothing.
namespace brassmill {

// More than any plugin source or include file holds.
inline constexpr std::size_t kLargestTextFile = std::size_t{4} * 1024 * 1024;

// The first `limit` bytes of a regular file, or all of it when shorter; nothing when the path
// names no regular file or it cannot be read.
std::optional<std::string> readFileStart(const std::string& path,
                                         std::size_t limit = kLargestTextFile);

// True when the bytes hold a NUL byte: no Pawn text does.
bool looksBinary(std::string_view bytes);

// The 1-based line of the text, without its line end ("\n" or "\r\n"); nothing past the end.
std::optional<std::string_view> lineOfText(std::string_view text, int line);

// The part of a line before a // comment, outside strings, without trailing blanks.
std::string_view codeOfLine(std::string_view line);

}  // namespace brassmill
