#include "compile/text/profile_text.h"

#include "compile/text/profile_lines.h"

#include <array>
#include <cstddef>
#include <utility>

// Every call scans the text once, so any content, however odd, costs time in proportion to its
// size; a store changes the bytes of one line per entry at most.
namespace brassmill {
namespace {

// Lower case of each Windows-1251 byte: ASCII letters and every Cyrillic upper/lower pair.
constexpr std::array<unsigned char, 256> makeLowerCaseTable() {
    std::array<unsigned char, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        table[byte] = static_cast<unsigned char>(byte);
    }
    for (int byte = 'A'; byte <= 'Z'; ++byte) {
        table[byte] = static_cast<unsigned char>(byte + 0x20);
    }
    for (int byte = 0xC0; byte <= 0xDF; ++byte) {
        table[byte] = static_cast<unsigned char>(byte + 0x20);
    }
    constexpr std::pair<int, int> otherPairs[] = {
        {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
        {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
        {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
    for (const auto& [upper, lower] : otherPairs) {
        table[upper] = static_cast<unsigned char>(lower);
    }
    return table;
}

constexpr std::array<unsigned char, 256> kLowerCase = makeLowerCaseTable();

// The next character of UTF-8 text with its letter case folded to lower, as a number; a byte that
// starts no valid character stands for itself (above the range of characters).
char32_t nextFoldedCharacter(std::string_view text, std::size_t& at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    int length = 0;
    char32_t c = 0;
    if (byte < 0x80) {
        ++at;
        return kLowerCase[byte];
    }
    if ((byte & 0xE0) == 0xC0) {
        length = 2;
        c = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
        length = 3;
        c = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
        length = 4;
        c = byte & 0x07;
    }
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return 0x110000 + byte;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return 0x110000 + byte;
        }
        c = (c << 6) | (next & 0x3F);
    }
    at += static_cast<std::size_t>(length);
    // The Cyrillic letters: the pairs Windows-1251 holds, in Unicode.
    if (c >= 0x0410 && c <= 0x042F) {
        return c + 0x20;
    }
    if (c >= 0x0400 && c <= 0x040F) {
        return c + 0x50;
    }
    if (c == 0x0490) {
        return 0x0491;
    }
    return c;
}

}  // namespace

namespace profile_lines {

bool sameName(std::string_view first, std::string_view second, ProfileTextForm form) {
    if (form == ProfileTextForm::Utf8) {
        std::size_t a = 0;
        std::size_t b = 0;
        while (a < first.size() && b < second.size()) {
            if (nextFoldedCharacter(first, a) != nextFoldedCharacter(second, b)) {
                return false;
            }
        }
        return a == first.size() && b == second.size();
    }
    if (first.size() != second.size()) {
        return false;
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (kLowerCase[static_cast<unsigned char>(first[i])] !=
            kLowerCase[static_cast<unsigned char>(second[i])]) {
            return false;
        }
    }
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

ParsedLine parseLine(std::string_view text) {
    const std::string_view trimmed = trimBlanks(text);
    if (trimmed.empty()) {
        return {};
    }
    if (trimmed.front() == ';') {
        return {LineKind::comment, {}, {}};
    }
    if (trimmed.front() == '[') {
        // The last ']' closes the name, so a name holding ']' reads back whole.
        const std::size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos) {
            return {LineKind::section, trimBlanks(trimmed.substr(1, close - 1)), {}};
        }
    }
    const std::size_t equals = trimmed.find('=');
    // A key alone is an entry without a value, as the Windows services read it: it reads as
    // missing, hides a later entry of its name, and a store gives it its value.
    if (equals == std::string_view::npos) {
        if (trimmed.front() == '[') {
            return {LineKind::other, {}, {}};
        }
        return {LineKind::entry, trimmed, {}, false};
    }
    return {LineKind::entry, trimBlanks(trimmed.substr(0, equals)),
            trimBlanks(trimmed.substr(equals + 1))};
}

}  // namespace profile_lines

using namespace profile_lines;

namespace {

// Matching single or double quotes go, as the Windows services drop either kind.
std::string_view withoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Where an entry stands in the text, or where a new one would go.
struct EntryLocation {
    bool sectionFound = false;
    bool entryFound = false;
    bool entryHasValue = false;
    Line entryLine;  // when entryFound
    std::string_view keyAsSpelled;
    std::string_view value;
    Line lastLineOfSection;  // its last non-blank line, the section line at least
};

// Only the first section of the name counts, and in it only the first entry of the key.
EntryLocation locateEntry(std::string_view text, std::string_view section, std::string_view key,
                          ProfileTextForm form) {
    EntryLocation location;
    bool inSection = false;
    LineSplitter splitter(text);
    Line line;
    while (splitter.next(line)) {
        const ParsedLine parsed = parseLine(text.substr(line.begin, line.end - line.begin));
        if (parsed.kind == LineKind::section) {
            if (inSection) {
                break;
            }
            if (sameName(parsed.name, section, form)) {
                inSection = true;
                location.sectionFound = true;
                location.lastLineOfSection = line;
            }
            continue;
        }
        if (!inSection || parsed.kind == LineKind::blank) {
            continue;
        }
        location.lastLineOfSection = line;
        if (parsed.kind == LineKind::entry && sameName(parsed.name, key, form)) {
            location.entryFound = true;
            location.entryLine = line;
            location.keyAsSpelled = parsed.name;
            location.value = parsed.value;
            location.entryHasValue = parsed.hasValue;
            break;
        }
    }
    return location;
}

// New lines follow the file's own line ends; a file without any gets CR LF.
std::string_view lineEndOf(std::string_view text) {
    const std::size_t first = text.find_first_of("\r\n");
    if (first == std::string_view::npos) {
        return "\r\n";
    }
    if (text[first] == '\n') {
        return "\n";
    }
    return first + 1 < text.size() && text[first + 1] == '\n' ? "\r\n" : "\r";
}

std::string withEntryStored(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value, ProfileTextForm form) {
    const EntryLocation location = locateEntry(text, section, key, form);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (location.entryFound) {
        const Line& line = location.entryLine;
        result.append(text.substr(0, line.begin));
        result.append(location.keyAsSpelled).append("=").append(value);
        result.append(text.substr(line.end));
        return result;
    }
    if (location.sectionFound) {
        const Line& last = location.lastLineOfSection;
        result.append(text.substr(0, last.next));
        if (last.hasLineEnd()) {
            // The line end of the line above, so a lone CR never meets an LF that follows.
            const std::string_view lineEnd = text.substr(last.end, last.next - last.end);
            result.append(key).append("=").append(value).append(lineEnd);
        } else {
            const std::string_view lineEnd = lineEndOf(text);
            result.append(lineEnd).append(key).append("=").append(value).append(lineEnd);
        }
        result.append(text.substr(last.next));
        return result;
    }
    const std::string_view lineEnd = lineEndOf(text);
    result.append(text);
    if (!text.empty() && !isLineEnd(text.back())) {
        result.append(lineEnd);
    }
    result.append("[").append(section).append("]").append(lineEnd);
    result.append(key).append("=").append(value).append(lineEnd);
    return result;
}

// A key that would read back as a comment, a section or another key.
bool isUnreadableKey(std::string_view trimmedKey) {
    return trimmedKey.find('=') != std::string_view::npos ||
           (!trimmedKey.empty() && (trimmedKey.front() == ';' || trimmedKey.front() == '['));
}

}  // namespace

namespace profile_lines {

// The name as sameName compares it: two names give the same key when they compare the same.
std::u32string nameKey(std::string_view name, ProfileTextForm form) {
    if (form == ProfileTextForm::Utf8) {
        return foldedName(name);
    }
    std::u32string key;
    key.reserve(name.size());
    for (const char c : name) {
        key.push_back(kLowerCase[static_cast<unsigned char>(c)]);
    }
    return key;
}

}  // namespace profile_lines

std::u32string foldedName(std::string_view name) {
    std::u32string folded;
    for (std::size_t at = 0; at < name.size();) {
        folded.push_back(nextFoldedCharacter(name, at));
    }
    return folded;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool breaksLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isStorableEntry(std::string_view section, std::string_view key, std::string_view value) {
    return !breaksLine(section) && !breaksLine(key) && !breaksLine(value) &&
           !isUnreadableKey(trimBlanks(key));
}

std::optional<std::string> profileValue(std::string_view text, std::string_view section,
                                        std::string_view key, ProfileTextForm form) {
    if (breaksLine(section) || breaksLine(key)) {
        return std::nullopt;
    }
    const EntryLocation location = locateEntry(text, trimBlanks(section), trimBlanks(key), form);
    if (!location.entryFound || !location.entryHasValue) {
        return std::nullopt;
    }
    // The Windows services take the value as text that a NUL ends.
    const std::string_view value = location.value;
    return std::string(withoutQuotes(trimBlanks(value.substr(0, value.find('\0')))));
}

std::optional<std::string> withProfileEntries(std::string_view text, std::string_view section,
                                              const std::vector<ProfileEntry>& entries,
                                              ProfileTextForm form) {
    section = trimBlanks(section);
    for (const ProfileEntry& entry : entries) {
        if (!isStorableEntry(section, entry.key, entry.value)) {
            return std::nullopt;
        }
    }
    std::string result(text);
    for (const ProfileEntry& entry : entries) {
        result = withEntryStored(result, section, trimBlanks(entry.key), entry.value, form);
    }
    return result;
}

}  // namespace brassmill
