#include "compile/console_lines.h"

namespace brassmill {

void ConsoleLineSplitter::feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && state_ != State::Ended; ++i) {
        const char ch = bytes[i];
        if (state_ == State::AfterCr) {
            state_ = State::LineStart;
            if (ch == '\n') {
                continue;  // CR LF is one line end
            }
        }
        switch (ch) {
            case '\0':
                finish();
                break;
            case '\r':
                lines_.push_back(std::move(pending_));
                pending_.clear();
                state_ = State::AfterCr;
                break;
            case '\n':
                // LF CR is not one line end: the CR after it ends an empty line.
                lines_.push_back(std::move(pending_));
                pending_.clear();
                state_ = State::LineStart;
                break;
            default: {
                // Take the whole run up to the next line end or NUL at once.
                std::size_t end = i + 1;
                while (end < count && bytes[end] != '\r' && bytes[end] != '\n' &&
                       bytes[end] != '\0') {
                    ++end;
                }
                pending_.append(bytes + i, end - i);
                i = end - 1;
                state_ = State::InLine;
                break;
            }
        }
    }
}

void ConsoleLineSplitter::finish() {
    if (state_ == State::InLine) {
        lines_.push_back(std::move(pending_));
        pending_.clear();
    }
    state_ = State::Ended;
}

std::vector<std::string> splitConsoleLines(std::string_view bytes) {
    std::vector<std::string> lines;
    ConsoleLineSplitter splitter(lines);
    splitter.feed(bytes.data(), bytes.size());
    splitter.finish();
    return lines;
}

}  // namespace brassmill
