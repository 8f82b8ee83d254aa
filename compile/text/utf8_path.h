#pragma once

// Paths as the standard library holds them, to and from the UTF-8 text the rest of the program
// uses, whatever the platform's own encoding of paths.
#include <filesystem>
#include <string>
#include <string_view>

namespace brassmill {

inline std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace brassmill
