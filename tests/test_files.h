#pragma once

// Files and folders for the tests: a temporary folder that cleans up after itself, and whole-file
// reads and writes of bytes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>

namespace brassmill::test {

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
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // As the program hands folders around: a full path ending with the delimiter.
    std::string folder() const { return (path_ / "").string(); }

private:
    std::filesystem::path path_;
};

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::optional<std::string> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace brassmill::test
