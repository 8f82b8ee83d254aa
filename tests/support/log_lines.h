#pragma once

// Compile logs read back line by line, for the tests and the benchmarks.
#include <string>
#include <string_view>
#include <vector>

#include "compile/run/compile_log.h"
#include "compile/text/windows_1251.h"

namespace brassmill {

// A compile log kept as a plain list of lines.
class LineListLog final : public CompileLog {
public:
    void clear() override { lines.clear(); }

    std::vector<std::string> lines;

protected:
    void appendLine(std::string_view line) override { lines.emplace_back(line); }
};

// The lines of a packed log, one string each, in order.
inline std::vector<std::string> linesOf(const PackedLog& log) {
    std::vector<std::string> lines;
    log.forEachLine([&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    return lines;
}

// The bytes logs.txt holds for these lines, as saveCompileLog writes them.
inline std::string compileLogFileBytes(const std::vector<std::string>& lines) {
    bool fits = true;
    for (const std::string& line : lines) {
        fits = fits && fitsWindows1251(line);
    }
    std::string bytes;
    writeCompileLogFile({[&lines](const LogLineVisitor& visit) {
                             for (const std::string& line : lines) {
                                 if (!visit(line)) {
                                     return false;
                                 }
                             }
                             return true;
                         },
                         fits},
                        [&bytes](std::string_view piece) {
                            bytes += piece;
                            return true;
                        });
    return bytes;
}

}  // namespace brassmill
