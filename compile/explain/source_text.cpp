/*
 * Reads a bounded start of a file and picks single lines, and the code on them, out of text in
 * memory. The line functions return views into the text they are given, so a string from
 * readFileStart has to be kept while such views are in use.
 */
#include "compile/explain/source_text.h"

#include <utility>

#include "compile/platform/file_services.h"

namespace brassmill {

std::optional<std::string> readFileStart(const std::string& path, std::size_t limit) {
    // Only a regular file: opening a pipe or a device may wait for ever.
    if (fileKind(path) != FileKind::Regular) {
        return std::nullopt;
    }
    FileContent content = readFileUpTo(path, limit);
    if (content.status != FileContent::Status::Read) {
        return std::nullopt;
    }
    return std::move(content.bytes);
}

bool looksBinary(std::string_view bytes) {
    return bytes.find('\0') != std::string_view::npos;
}

std::optional<std::string_view> lineOfText(std::string_view text, int line) {
    if (line < 1) {
        return std::nullopt;
    }
    std::size_t start = 0;
    for (int current = 1; current < line; ++current) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        start = end + 1;
    }
    if (start == text.size() && line > 1) {
        return std::nullopt;  // the text ends with the line before's line end
    }
    auto end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end;
    std::string_view result = text.substr(start, end - start);
    if (result.ends_with('\r')) {
        result.remove_suffix(1);
    }
    return result;
}

std::string_view codeOfLine(std::string_view line) {
    char quote = '\0';
    std::size_t end = line.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != '\0') {
            // The character after '^' is skipped, so an escaped quote doesn't close the string: in
            // "a^"b" the string ends after the b.
            if (c == '^') {
                ++i;
            } else if (c == quote) {
                quote = '\0';
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            // Reached only outside quotes: "a//b" // c keeps "a//b" whole and is cut at the second
            // pair of slashes.
            end = i;
            break;
        }
    }
    line = line.substr(0, end);
    const auto last = line.find_last_not_of(" \t\r\v\f");
    return last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
}

}  // namespace brassmill
