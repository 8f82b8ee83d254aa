// The streaming splitter, fed in pieces chosen by the input, must give exactly the lines of a
// plain reading of the line rule.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compile/text/console_lines.h"

namespace {

// The rule read literally: cut at the first NUL; a line runs to the next CR or LF; after it one
// CR is skipped if next, then one LF if next.
std::vector<std::string> referenceLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r') {
            ++pos;
        }
        if (pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the piece size, as reads of a pipe would cut the output.
    const std::size_t pieceSize = 1 + data[0] % 17;
    const std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> lines;
    brassmill::ConsoleLineSplitter splitter(lines);
    for (std::size_t at = 0; at < output.size(); at += pieceSize) {
        splitter.feed(output.data() + at, std::min(pieceSize, output.size() - at));
    }
    splitter.finish();
    if (lines != referenceLines(output)) {
        std::abort();
    }
    return 0;
}
