#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brassmill {

// Takes a console program's output line by line as it arrives; the line is only valid during
// the call.
using ConsoleLineSink = std::function<void(std::string_view line)>;

// Splits a console program's output into lines while it arrives: CR, LF, CR LF each end a line,
// LF CR ends a line and then an empty one; the first NUL ends the text; a last line without a
// line end still counts, a line end at the very end adds no empty line. Bytes stay as written.
// Feeding the output in any number of pieces gives the same lines as feeding it at once.
// Each line goes to the sink as soon as it has ended, so nothing but a line still open is kept.
class ConsoleLineSplitter {
public:
    explicit ConsoleLineSplitter(ConsoleLineSink sink) : sink_(std::move(sink)) {}
    // Collects the lines in a list.
    explicit ConsoleLineSplitter(std::vector<std::string>& lines)
        : sink_([&lines](std::string_view line) { lines.emplace_back(line); }) {}

    void feed(const char* bytes, std::size_t count);
    // Ends the text: a pending line without a line end is added.
    void finish();

private:
    void endLine(std::string_view tail);
    void keep(std::string_view run);

    enum class State { LineStart, InLine, AfterCr, Ended };
    ConsoleLineSink sink_;
    std::vector<char> pending_;  // not a string: a string's reserve() at least doubles it
    State state_ = State::LineStart;
};

// The lines of a whole output, by the rule above.
std::vector<std::string> splitConsoleLines(std::string_view bytes);

}  // namespace brassmill
