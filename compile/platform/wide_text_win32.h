#pragma once

// The system's wide-character calls take UTF-16; the program's text is UTF-8. These convert at
// the boundary, so paths and command lines may hold letters outside the ANSI code page.
#include "compile/platform/windows_api_win32.h"

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brassmill {

// Nothing when the bytes are not valid text in the code page (strictly checked for UTF-8).
inline std::optional<std::wstring> widen(std::string_view bytes, UINT codePage = CP_UTF8) {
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

// Characters the code page lacks become its default character; UTF-8 holds them all.
inline std::string narrow(std::wstring_view wide, UINT codePage = CP_UTF8) {
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) {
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

// The system's own text for an error code, in UTF-8, without its closing line end and period
// (the error box adds a period of its own). A text that names what failed by an insert ("%1 is
// not a valid Win32 application") gets `subject` there.
inline std::string systemErrorText(DWORD code, std::wstring_view subject = L"") {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    if (!text.empty() && text.back() == L'.') {
        text.pop_back();
    }
    for (std::size_t at = text.find(L"%1"); at != std::wstring::npos;
         at = text.find(L"%1", at + subject.size())) {
        text.replace(at, 2, subject);
    }
    if (text.empty()) {
        return "System error " + std::to_string(code);
    }
    return narrow(text);
}

}  // namespace brassmill
