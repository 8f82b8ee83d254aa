#include <cwchar>
#include <optional>
#include <string>

#include "compile/profile_file.h"
#include "compile/wide_text_win32.h"

// The system's own private profile services; this layer only converts text at the boundary.
// The system keeps the file in the ANSI code page, which is 1251 on the systems the program is
// for; elsewhere Cyrillic names reach the file as that code page's stand-in characters.
namespace brassmill {
namespace {

// Paths are UTF-8; names and values are Windows-1251 bytes.
constexpr UINT kTextCodePage = 1251;
// The service reads a value into a buffer of this many characters, the last one the terminator.
constexpr DWORD kValueBufferLength = 2048;
// Stands as the default of a read: a value read from the file ends at a line end, so it can
// never hold an LF, and a returned LF therefore means "missing" where "" means an empty value.
// It ends with a non-blank so that trimming of the default's trailing blanks cannot touch it.
constexpr wchar_t kMissingMarker[] = L"\n?";

bool breaksLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A key that would read back as a comment, a section or another key.
bool isUnreadableKey(std::string_view trimmedKey) {
    return trimmedKey.find('=') != std::string_view::npos ||
           (!trimmedKey.empty() && (trimmedKey.front() == ';' || trimmedKey.front() == '['));
}

// The spelling the file gives the section, found without regard to letter case in any alphabet
// (Wine's service folds only ASCII letters; Windows folds Cyrillic too); the name as given when
// the file has no such section. The first section of the name is the one that counts.
std::wstring sectionAsSpelled(const std::wstring& section, const std::wstring& path) {
    std::wstring names(4096, L'\0');
    for (;;) {
        const DWORD length = GetPrivateProfileSectionNamesW(
            names.data(), static_cast<DWORD>(names.size()), path.c_str());
        // A list cut short comes back two characters shorter than the buffer.
        if (length + 2 < names.size()) {
            break;
        }
        if (names.size() >= (1u << 24)) {
            return section;
        }
        names.assign(names.size() * 2, L'\0');
    }
    for (const wchar_t* name = names.c_str(); *name != L'\0'; name += wcslen(name) + 1) {
        if (CompareStringOrdinal(name, -1, section.c_str(), -1, TRUE) == CSTR_EQUAL) {
            return name;
        }
    }
    return section;
}

}  // namespace

std::optional<std::string> readProfileString(const std::string& path, std::string_view section,
                                             std::string_view key) {
    if (path.empty() || breaksLine(section) || breaksLine(key)) {
        return std::nullopt;
    }
    const auto widePath = widen(path);
    const auto wideSection = widen(trimBlanks(section), kTextCodePage);
    const auto wideKey = widen(trimBlanks(key), kTextCodePage);
    if (!widePath || !wideSection || !wideKey) {
        return std::nullopt;
    }
    wchar_t buffer[kValueBufferLength];
    const DWORD length = GetPrivateProfileStringW(sectionAsSpelled(*wideSection, *widePath).c_str(),
                                                  wideKey->c_str(), kMissingMarker, buffer,
                                                  kValueBufferLength, widePath->c_str());
    const std::wstring_view value(buffer, length);
    if (value == kMissingMarker) {
        return std::nullopt;
    }
    return narrow(value, kTextCodePage);
}

bool writeProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    section = trimBlanks(section);
    key = trimBlanks(key);
    if (path.empty() || breaksLine(section) || breaksLine(key) || breaksLine(value) ||
        isUnreadableKey(key)) {
        return false;
    }
    const auto widePath = widen(path);
    const auto wideSection = widen(section, kTextCodePage);
    const auto wideKey = widen(key, kTextCodePage);
    const auto wideValue = widen(value, kTextCodePage);
    if (!widePath || !wideSection || !wideKey || !wideValue) {
        return false;
    }
    return WritePrivateProfileStringW(sectionAsSpelled(*wideSection, *widePath).c_str(),
                                      wideKey->c_str(), wideValue->c_str(),
                                      widePath->c_str()) != FALSE;
}

void flushProfile(const std::string& path) {
    // Naming the path alone makes the service write its cached copy of the file to disk.
    if (const auto widePath = widen(path)) {
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, widePath->c_str());
    }
}

}  // namespace brassmill
