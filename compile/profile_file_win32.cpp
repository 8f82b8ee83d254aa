#include <windows.h>

#include <climits>
#include <cstddef>
#include <optional>
#include <string>

#include "compile/profile_file.h"

// The system's own private profile services; this layer only converts text at the boundary.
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

// Nothing when the bytes are not valid in the code page.
std::optional<std::wstring> widen(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) {
        return std::wstring();
    }
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int byteCount = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, flags, bytes.data(), byteCount, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(codePage, flags, bytes.data(), byteCount, wide.data(), length) !=
        length) {
        return std::nullopt;
    }
    return wide;
}

std::string narrow(std::wstring_view wide, UINT codePage) {
    if (wide.empty()) {
        return {};
    }
    const int wideCount = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(codePage, 0, wide.data(), wideCount, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), wideCount, bytes.data(), length, nullptr,
                        nullptr);
    return bytes;
}

}  // namespace

std::optional<std::string> readProfileString(const std::string& path, std::string_view section,
                                             std::string_view key) {
    if (breaksLine(section) || breaksLine(key)) {
        return std::nullopt;
    }
    const auto widePath = widen(path, CP_UTF8);
    const auto wideSection = widen(section, kTextCodePage);
    const auto wideKey = widen(key, kTextCodePage);
    if (!widePath || !wideSection || !wideKey) {
        return std::nullopt;
    }
    wchar_t buffer[kValueBufferLength];
    const DWORD length =
        GetPrivateProfileStringW(wideSection->c_str(), wideKey->c_str(), kMissingMarker, buffer,
                                 kValueBufferLength, widePath->c_str());
    const std::wstring_view value(buffer, length);
    if (value == kMissingMarker) {
        return std::nullopt;
    }
    return narrow(value, kTextCodePage);
}

bool writeProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    if (breaksLine(section) || breaksLine(key) || breaksLine(value)) {
        return false;
    }
    const auto widePath = widen(path, CP_UTF8);
    const auto wideSection = widen(section, kTextCodePage);
    const auto wideKey = widen(key, kTextCodePage);
    const auto wideValue = widen(value, kTextCodePage);
    if (!widePath || !wideSection || !wideKey || !wideValue) {
        return false;
    }
    return WritePrivateProfileStringW(wideSection->c_str(), wideKey->c_str(), wideValue->c_str(),
                                      widePath->c_str()) != FALSE;
}

void flushProfile(const std::string& path) {
    // Naming the path alone makes the service write its cached copy of the file to disk.
    if (const auto widePath = widen(path, CP_UTF8)) {
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, widePath->c_str());
    }
}

}  // namespace brassmill
