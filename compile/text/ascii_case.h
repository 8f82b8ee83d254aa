#pragma once

// Letter case of the ASCII letters alone: file extensions and names that are compared as the
// system compares them, whatever the locale.
#include <string>

namespace brassmill {

inline char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lowerAscii(std::string text) {
    for (char& c : text) {
        c = lowerAscii(c);
    }
    return text;
}

}  // namespace brassmill
