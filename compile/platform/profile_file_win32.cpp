#include <cwchar>
#include <optional>
#include <string>

#include "compile/platform/file_services.h"
#include "compile/platform/profile_file.h"
#include "compile/platform/profile_file_encoding.h"
#include "compile/platform/wide_text_win32.h"
#include "compile/text/windows_1251.h"

// The system's own private profile services; this layer converts text at the boundary and
// serialises stores. The system keeps an ANSI file in the ANSI code page (1251 on the systems
// the program is for) and a file with a byte-order mark in its Unicode encoding.
namespace brassmill {
namespace {

// The code page the service keeps an ANSI file in, on the systems the program is for.
constexpr UINT kAnsiCodePage = 1251;

// A name as the service is to see it. A Unicode file (one with a byte-order mark) takes it as it
// is; an ANSI one gets it in Windows-1251, or its UTF-8 bytes where that code page cannot hold
// it, so that it reads back as stored and the file holds the same bytes as on POSIX.
std::optional<std::wstring> serviceText(std::string_view utf8, bool unicodeFile) {
    if (unicodeFile) {
        // Bytes that are no UTF-8 are taken for the Windows-1251 text they most likely are.
        auto wide = widen(utf8);
        return wide ? wide : widen(decodeWindows1251(utf8));
    }
    return widen(encodeWindows1251OrKeep(utf8), kAnsiCodePage);
}

bool isUnicodeFile(const FileContent& content) {
    const std::string_view bytes = content.bytes;
    return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE");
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

std::optional<ProfileStoreFailure> storeProfileEntries(const std::string& path,
                                                       std::string_view section,
                                                       std::initializer_list<ProfileEntry> entries,
                                                       const LockWaiting& waiting) {
    section = trimBlanks(section);
    if (auto refused = refusedEntries(section, entries)) {
        return refused;
    }
    const FileLock lock(path, waiting);
    if (lock.stopped()) {
        return ProfileStoreFailure{{}, true};
    }
    // Something that stands there but cannot be read must not be overwritten.
    const FileContent content = readWholeFile(path);
    if (content.status == FileContent::Status::Failed) {
        return ProfileStoreFailure{content.reason};
    }
    const bool unicodeFile = isUnicodeFile(content);
    const auto widePath = widen(path);
    const auto wideSection = serviceText(section, unicodeFile);
    if (path.empty() || !widePath || !wideSection) {
        return ProfileStoreFailure{systemErrorText(ERROR_INVALID_NAME)};
    }
    const std::wstring spelledSection = sectionAsSpelled(*wideSection, *widePath);
    for (const ProfileEntry& entry : entries) {
        const auto wideKey = serviceText(trimBlanks(entry.key), unicodeFile);
        const auto wideValue = serviceText(entry.value, unicodeFile);
        if (!wideKey || !wideValue) {
            return ProfileStoreFailure{systemErrorText(ERROR_NO_UNICODE_TRANSLATION)};
        }
        if (!WritePrivateProfileStringW(spelledSection.c_str(), wideKey->c_str(),
                                        wideValue->c_str(), widePath->c_str())) {
            return ProfileStoreFailure{systemErrorText(GetLastError())};
        }
    }
    // Naming the path alone makes the service write its cached copy of the file to disk.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, widePath->c_str());
    return std::nullopt;
}

}  // namespace brassmill
