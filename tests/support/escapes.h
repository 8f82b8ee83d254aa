#pragma once

// The escapes by which tests hand our helper programs bytes that a command line or an
// environment variable cannot carry: \r \n \t \0 \\ and \xNN (two hex digits). Any other
// character after a backslash stands for itself; a \x without two hex digits stays as it is.
#include <charconv>
#include <string>
#include <string_view>

namespace brassmill::test {

inline std::string decodeEscapes(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char code = text[++i];
        switch (code) {
            case 'r':
                bytes += '\r';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 't':
                bytes += '\t';
                break;
            case '0':
                bytes += '\0';
                break;
            case 'x': {
                unsigned value = 0;
                const char* digits = text.data() + i + 1;
                if (i + 2 < text.size() &&
                    std::from_chars(digits, digits + 2, value, 16).ptr == digits + 2) {
                    bytes += static_cast<char>(value);
                    i += 2;
                    break;
                }
                bytes += "\\x";
                break;
            }
            default:
                bytes += code;
                break;
        }
    }
    return bytes;
}

}  // namespace brassmill::test
