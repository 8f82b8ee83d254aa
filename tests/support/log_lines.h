#pragma once

// Compile logs read back line by line, for the tests and the benchmarks.
#include <string>
#include <string_view>
#include <vector>

#include "compile/run/compile_log.h"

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

}  // namespace brassmill
