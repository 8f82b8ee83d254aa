#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brassmill {

// The compile log: an ordered list of UTF-8 lines that the compile commands clear and append to.
// The main window's hidden memo is one; a plain list serves the driver and the tests.
class CompileLog {
public:
    virtual ~CompileLog() = default;
    virtual void clear() = 0;
    // Appends one line; a line break inside it (from a file name) is shown as an escape, so
    // every line of the log stays one line.
    void append(std::string_view line) { appendLine(oneLogLine(line)); }

    // The text with CR, LF and the Unicode line and paragraph separators as "\r", "\n",
    // "\u2028" and "\u2029".
    static std::string oneLogLine(std::string_view line);

protected:
    virtual void appendLine(std::string_view line) = 0;
};

class LineListLog final : public CompileLog {
public:
    void clear() override { lines.clear(); }

    std::vector<std::string> lines;

protected:
    void appendLine(std::string_view line) override { lines.emplace_back(line); }
};

// The bytes of a saved log, every line followed by CR LF: Windows-1251 when every character of
// the log fits that code page, else UTF-8 behind a byte-order mark, so nothing is lost.
std::string compileLogFileBytes(const std::vector<std::string>& lines);

}  // namespace brassmill
