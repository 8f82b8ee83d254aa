#pragma once

// Files and folders for the tests: a temporary folder that cleans up after itself, and whole-file
// reads and writes of bytes.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "compile/text/utf8_path.h"
#include "tests/stand_in/stand_in_banner.h"

namespace brassmill::test {

// A path as the program hands paths around: UTF-8 text, on every platform.
inline std::string utf8(const std::filesystem::path& path) {
    return utf8FromPath(path);
}

class TempFolder {
public:
    // A new empty folder under the system's temporary folder; `name` may hold blanks or Cyrillic.
    explicit TempFolder(const std::string& prefix = "brassmill") {
        std::random_device random;
        for (;;) {
            path_ = std::filesystem::temp_directory_path() /
                    std::filesystem::u8path(prefix + "-" + std::to_string(random()));
            if (std::filesystem::create_directory(path_)) {
                break;
            }
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        // A test may have made a folder read-only; it must still go.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const {
        return utf8(path_ / std::filesystem::u8path(name));
    }
    // As the program hands folders around: a full path ending with the delimiter.
    std::string folder() const { return utf8(path_ / ""); }

private:
    std::filesystem::path path_;
};

// A path given either as a path or as UTF-8 text, as the program's own functions take it. (On
// Windows a path made straight from narrow text would read its bytes in another code page.)
class AnyPath {
public:
    AnyPath(const std::filesystem::path& path) : path_(path) {}
    AnyPath(const std::string& utf8Text) : path_(std::filesystem::u8path(utf8Text)) {}
    AnyPath(const char* utf8Text) : path_(std::filesystem::u8path(utf8Text)) {}
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeBytes(const AnyPath& path, const std::string& bytes) {
    std::ofstream(path.path(), std::ios::binary | std::ios::trunc) << bytes;
}

inline std::optional<std::string> readBytes(const AnyPath& path) {
    std::ifstream in(path.path(), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stand-in compiler's banner as the log of each compile it runs shows it: its four lines
// behind "// " (the compile run drops only the real compiler's banner).
inline const std::vector<std::string> kStandInBannerLog = [] {
    std::vector<std::string> lines;
    for (const std::string_view line : stand_in::kBanner) {
        lines.push_back("// " + std::string(line));
    }
    return lines;
}();

// The names of what stands in a folder (files and folders), in name order.
inline std::set<std::string> namesInFolder(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(utf8(entry.path().filename()));
    }
    return names;
}

// Waits until a file stands at the path: a program the test started has got that far.
inline void awaitFile(const AnyPath& path) {
    while (!std::filesystem::exists(path.path())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A program folder laid out as for the real compiler: `compiler` (the stand-in) as amxxpc.exe,
// an empty file named as the library it loads, and include/amxmodx.inc.
inline void layOutProgramFolder(const std::filesystem::path& folder,
                                const std::filesystem::path& compiler, const std::string& library) {
    std::filesystem::create_directories(folder / "include");
    std::filesystem::copy_file(compiler, folder / "amxxpc.exe");
    writeBytes(folder / library, "");
    writeBytes(folder / "include" / "amxmodx.inc", "#define _amxmodx_included\r\n");
}

// One argument as Windows' usual command-line rules read it back: backslashes only count before
// a double quote, where they are doubled, and a quote of the text is escaped by one.
inline std::wstring quotedArgument(const std::wstring& text) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L'"';
}

// Bytes of UTF-16LE text, as a Unicode file holds it behind its byte-order mark.
inline std::string utf16Le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace brassmill::test
