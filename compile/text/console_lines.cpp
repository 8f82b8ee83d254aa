#include "compile/text/console_lines.h"

#include <algorithm>

namespace brassmill {
namespace {

// Room a line still open may keep once it has ended; a longer one's is given back.
constexpr std::size_t kKeptCapacity = std::size_t{64} * 1024;

}  // namespace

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
                endLine({});
                state_ = State::AfterCr;
                break;
            case '\n':
                // LF CR is not one line end: the CR after it ends an empty line.
                endLine({});
                state_ = State::LineStart;
                break;
            default: {
                // Take the whole run up to the next line end or NUL at once.
                std::size_t end = i + 1;
                while (end < count && bytes[end] != '\r' && bytes[end] != '\n' &&
                       bytes[end] != '\0') {
                    ++end;
                }
                const std::string_view run(bytes + i, end - i);
                if (end < count && bytes[end] != '\0') {
                    // The line ends within this piece: it goes out without being kept, and its
                    // line end is taken with it.
                    endLine(run);
                    state_ = bytes[end] == '\r' ? State::AfterCr : State::LineStart;
                    i = end;
                } else {
                    keep(run);
                    state_ = State::InLine;
                    i = end - 1;
                }
                break;
            }
        }
    }
}

// A long line grows by a quarter at a time, not by doubling: with the log's copy of it, a line
// of hundreds of megabytes then costs about twice its size, not four times.
void ConsoleLineSplitter::keep(std::string_view run) {
    if (pending_.capacity() - pending_.size() < run.size()) {
        pending_.reserve(pending_.size() + std::max(run.size(), pending_.size() / 4));
    }
    pending_.insert(pending_.end(), run.begin(), run.end());
}

void ConsoleLineSplitter::endLine(std::string_view tail) {
    if (pending_.empty()) {
        sink_(tail);
        return;
    }
    keep(tail);
    sink_(std::string_view(pending_.data(), pending_.size()));
    if (pending_.capacity() > kKeptCapacity) {
        std::vector<char>().swap(pending_);
    } else {
        pending_.clear();
    }
}

void ConsoleLineSplitter::finish() {
    if (state_ == State::InLine) {
        endLine({});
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
