#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "compile/text/profile_text.h"

// The line reading that profile_text.cpp and profile_sections.cpp share; not for other callers.
namespace brassmill::profile_lines {

bool isBlank(char c);
bool isLineEnd(char c);

// Section names and keys compare alike but for letter case (Windows-1251 or UTF-8 letters).
bool sameName(std::string_view first, std::string_view second, ProfileTextForm form);

// The name as sameName compares it: two names give the same key when they compare the same.
std::u32string nameKey(std::string_view name, ProfileTextForm form);

// One line of the file as byte offsets: [begin, end) is its text, [end, next) its line end.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;

    bool hasLineEnd() const { return next != end; }
};

// Splits at LF, CR LF and a lone CR.
class LineSplitter {
public:
    explicit LineSplitter(std::string_view text) : text_(text) {}

    bool next(Line& line) {
        if (position_ >= text_.size()) {
            return false;
        }
        line.begin = position_;
        std::size_t end = position_;
        while (end < text_.size() && !isLineEnd(text_[end])) {
            ++end;
        }
        line.end = end;
        if (end < text_.size()) {
            end += (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ? 2 : 1;
        }
        line.next = end;
        position_ = end;
        return true;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

enum class LineKind { blank, comment, section, entry, other };

struct ParsedLine {
    LineKind kind = LineKind::blank;
    std::string_view name;   // section name or key, blanks trimmed
    std::string_view value;  // entry value, blanks trimmed, quotes kept
    bool hasValue = true;    // false for a key standing alone, without '='
};

// One line's kind and parts, its line end left out.
ParsedLine parseLine(std::string_view text);

}  // namespace brassmill::profile_lines
