#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "compile/files/compile_record.h"
#include "compile/platform/profile_file.h"
#include "tests/support/record_entries.h"

// Any bytes as compile.dat: reading never crashes, a stored Age reads back, another key of the
// section reads as before, and the lines of the file stay as they were but for the one entry.
namespace {

std::string& madeFolder() {
    static std::string folder;
    return folder;
}

void removeMadeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(madeFolder(), ignored);
}

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        removeMadeFolder();
        std::abort();
    }
}

// Memory-backed when the machine has it: every store syncs the file.
std::string makeProgramFolder() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "fuzz-profile-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    madeFolder() = pattern;
    // libFuzzer ends a finished run with exit(), so the folder goes with it.
    std::atexit(removeMadeFolder);
    return pattern + "/";
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool holdsLineEnd(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

// ASCII and bytes that are not UTF-8, so each plugin name is also its section name.
constexpr std::string_view kPlugins[] = {"test.sma",     "TEST.SMA", "a]b", "\xCF\xD0\xC8",
                                         "\xEF\xF0\xE8", " x ",      ""};
constexpr std::int32_t kAges[] = {-1, 0, 31, INT32_MIN, INT32_MAX, -123456, 2010};

// Lines that random bytes would rarely spell, and every kind of line end.
// clang-format off
constexpr std::string_view kLines[] = {
    "[test.sma]", " [ Test.SMA ] ", "[other]", "[a]b]", "[\xCF\xD0\xC8]", "[\xEF\xF0\xE8]",
    "[x]", "[]", "[", "Age=5", " aGe = \"7\" ", "Age=", "Age", "Other=1", "other = 2",
    "; Age=9", "", " ", "\t", "=3", "junk"};
// clang-format on
constexpr std::string_view kLineEnds[] = {"\r\n", "\n", "\r", ""};

// The first byte picks the plugin and Age; the next tells whether the rest is the file itself
// or picks its lines from the table above.
std::string fileFrom(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || (data[0] & 1) == 0) {
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    // The shape of the file matters here, not its size: raw bytes cover large files.
    constexpr std::size_t kMostLines = 256;
    std::string text;
    for (std::size_t i = 1; i < size && i <= kMostLines; ++i) {
        text += kLines[data[i] % std::size(kLines)];
        text += kLineEnds[(data[i] / std::size(kLines)) % std::size(kLineEnds)];
    }
    return text;
}

// Lines as (text, line end), split at CR LF, LF and a lone CR.
std::vector<std::pair<std::string_view, std::string_view>> linesOf(std::string_view text) {
    std::vector<std::pair<std::string_view, std::string_view>> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        std::size_t next = end;
        if (text.substr(end).starts_with("\r\n")) {
            next += 2;
        } else if (end < text.size()) {
            next += 1;
        }
        lines.emplace_back(text.substr(0, end), text.substr(end, next - end));
        text.remove_prefix(next);
    }
    return lines;
}

// At most one old line is touched: replaced keeping its line end, or, when it is the last and
// has no line end, given one; at most three lines come in its place.
void checkOneLineTouched(std::string_view before, std::string_view after) {
    const auto old = linesOf(before);
    const auto now = linesOf(after);
    std::size_t same = 0;
    while (same < old.size() && same < now.size() && old[same] == now[same]) {
        ++same;
    }
    std::size_t sameAtEnd = 0;
    while (sameAtEnd < old.size() - same && sameAtEnd < now.size() - same &&
           old[old.size() - 1 - sameAtEnd] == now[now.size() - 1 - sameAtEnd]) {
        ++sameAtEnd;
    }
    const std::size_t oldTouched = old.size() - same - sameAtEnd;
    const std::size_t newLines = now.size() - same - sameAtEnd;
    check(oldTouched <= 1, "more than one old line changed");
    check(newLines >= oldTouched && newLines <= 3, "too many lines came in");
    if (oldTouched == 1) {
        const auto& [oldText, oldEnd] = old[same];
        const auto& [newText, newEnd] = now[same];
        check(newEnd == oldEnd || (oldEnd.empty() && newText == oldText),
              "a line end of the old text changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const brassmill::ProgramFolder folder(makeProgramFolder());
    static const std::string path = folder.recordFile();
    if (size == 0) {
        return 0;
    }
    const std::uint8_t choice = data[0];
    const std::string plugin(kPlugins[(choice >> 1) % std::size(kPlugins)]);
    const std::int32_t age = kAges[(choice >> 4) % std::size(kAges)];
    const std::string before = fileFrom(data + 1, size - 1);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << before;

    const auto otherKey = brassmill::readProfileString(path, plugin, "Other");
    const auto oldAge = brassmill::readProfileString(path, plugin, "Age");
    const brassmill::ProfileSnapshot snapshot(path);
    check(snapshot.value(plugin, "Other") == otherKey && snapshot.value(plugin, "Age") == oldAge,
          "the file read once reads otherwise");
    for (const auto& value : {otherKey, oldAge}) {
        check(!value || !holdsLineEnd(*value), "a value holds a line end");
    }

    if (choice & 0x80) {
        check(brassmill::storeProfileEntries(path, plugin, {{"Age", "1\r\n[x]"}}).has_value(),
              "line injected");
        check(readBytes(path) == before, "a refused store changed the file");
    }

    // The Age alone, so a new section brings at most three lines: its own, the entry, a line end.
    check(!brassmill::storeProfileEntries(path, plugin, {{"Age", std::to_string(age)}}),
          "the Age could not be stored");
    check(brassmill::GetAgeFromDat(folder, plugin) == age, "the stored Age does not read back");
    check(brassmill::readProfileString(path, plugin, "Other") == otherKey, "other key changed");
    // A UTF-16 file's lines are not its bytes' lines; a UTF-8 one's are, behind the mark.
    const std::string after = readBytes(path);
    if (!before.starts_with("\xFF\xFE")) {
        const std::size_t mark = before.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        check(after.substr(0, mark) == before.substr(0, mark), "the byte-order mark changed");
        checkOneLineTouched(std::string_view(before).substr(mark),
                            std::string_view(after).substr(mark));
    }
    return 0;
}
