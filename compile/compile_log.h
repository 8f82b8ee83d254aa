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
    virtual void append(std::string_view line) = 0;
};

class LineListLog final : public CompileLog {
public:
    void clear() override { lines.clear(); }
    void append(std::string_view line) override { lines.emplace_back(line); }

    std::vector<std::string> lines;
};

// The bytes of a saved log, every line followed by CR LF: Windows-1251 when every character of
// the log fits that code page, else UTF-8 behind a byte-order mark, so nothing is lost.
std::string compileLogFileBytes(const std::vector<std::string>& lines);

}  // namespace brassmill
