#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brassmill {

// Splits a console program's output into lines while it arrives: CR, LF, CR LF each end a line,
// LF CR ends a line and then an empty one; the first NUL ends the text; a last line without a
// line end still counts, a line end at the very end adds no empty line. Bytes stay as written.
// Feeding the output in any number of pieces gives the same lines as feeding it at once.
class ConsoleLineSplitter {
public:
    explicit ConsoleLineSplitter(std::vector<std::string>& lines) : lines_(lines) {}

    void feed(const char* bytes, std::size_t count);
    // Ends the text: a pending line without a line end is added.
    void finish();

private:
    enum class State { LineStart, InLine, AfterCr, Ended };
    std::vector<std::string>& lines_;
    std::string pending_;
    State state_ = State::LineStart;
};

// The lines of a whole output, by the rule above.
std::vector<std::string> splitConsoleLines(std::string_view bytes);

}  // namespace brassmill
