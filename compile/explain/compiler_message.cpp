#include "compile/explain/compiler_message.h"

#include <array>
#include <climits>
#include <utility>

namespace brassmill {
namespace {

constexpr std::string_view kCompilerLinePrefix = "// ";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The digits at the start of the text; how many there are, 0 when none.
std::size_t digitsAt(std::string_view text) {
    std::size_t count = 0;
    while (count < text.size() && isDigit(text[count])) {
        ++count;
    }
    return count;
}

// A run of digits as a number; 0 when it does not fit an int, as no source has that many lines.
int numberOf(std::string_view digits) {
    long long number = 0;
    for (const char c : digits) {
        number = number * 10 + (c - '0');
        if (number > INT_MAX) {
            return 0;
        }
    }
    return static_cast<int>(number);
}

// Takes the text's beginning off when it is the word; true then.
bool consume(std::string_view& text, std::string_view word) {
    if (!text.starts_with(word)) {
        return false;
    }
    text.remove_prefix(word.size());
    return true;
}

// Takes digits off the text's beginning; nothing when none stand there.
std::optional<std::string_view> consumeDigits(std::string_view& text) {
    const std::size_t count = digitsAt(text);
    if (count == 0) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(0, count);
    text.remove_prefix(count);
    return digits;
}

// The message whose "(LINE" starts at `open` in the text behind the prefix, if one does.
std::optional<CompilerMessageLine> messageAt(std::string_view rest, std::size_t open) {
    std::string_view tail = rest.substr(open + 1);
    const auto first = consumeDigits(tail);
    if (!first) {
        return std::nullopt;
    }
    std::optional<std::string_view> last;
    if (consume(tail, " -- ")) {
        last = consumeDigits(tail);
        if (!last) {
            return std::nullopt;
        }
    }
    if (!consume(tail, ") : ")) {
        return std::nullopt;
    }
    const std::string_view message = tail;
    // "fatal error" before "error": the longer word is the kind when both could be.
    static constexpr std::array<std::pair<std::string_view, MessageKind>, 3> kKinds = {{
        {"fatal error ", MessageKind::FatalError},
        {"error ", MessageKind::Error},
        {"warning ", MessageKind::Warning},
    }};
    for (const auto& [word, kind] : kKinds) {
        std::string_view afterKind = tail;
        if (!consume(afterKind, word)) {
            continue;
        }
        const auto number = consumeDigits(afterKind);
        if (!number || !consume(afterKind, ": ")) {
            return std::nullopt;
        }
        CompilerMessageLine line;
        line.file = std::string(rest.substr(0, open));
        line.firstLine = numberOf(*first);
        line.lastLine = last ? numberOf(*last) : line.firstLine;
        line.kind = kind;
        line.number = numberOf(*number);
        line.message = std::string(message);
        line.text = std::string(afterKind);
        return line;
    }
    return std::nullopt;
}

// A pattern's first placeholder: its position and length; npos when it has none.
std::pair<std::size_t, std::size_t> firstPlaceholder(std::string_view pattern) {
    for (std::size_t at = pattern.find('%'); at != std::string_view::npos;
         at = pattern.find('%', at + 1)) {
        for (const std::string_view placeholder : {"%s", "%d", "%ld"}) {
            if (pattern.substr(at).starts_with(placeholder)) {
                return {at, placeholder.size()};
            }
        }
    }
    return {std::string_view::npos, 0};
}

// Matches the text to the pattern whole, adding the placeholders' values to `values`.
bool matchPattern(std::string_view pattern, std::string_view text,
                  std::vector<std::string>& values) {
    const auto [at, length] = firstPlaceholder(pattern);
    const std::string_view literal = pattern.substr(0, at);
    if (!text.starts_with(literal)) {
        return false;
    }
    if (at == std::string_view::npos) {
        return text.size() == literal.size();
    }
    text.remove_prefix(literal.size());
    const std::string_view after = pattern.substr(at + length);
    if (pattern[at + length - 1] == 'd') {
        // A number: a sign, then digits, all of them (no pattern has a digit right after one).
        const std::size_t sign = text.starts_with('-') ? 1 : 0;
        const std::size_t digits = digitsAt(text.substr(sign));
        if (digits == 0) {
            return false;
        }
        values.emplace_back(text.substr(0, sign + digits));
        if (matchPattern(after, text.substr(sign + digits), values)) {
            return true;
        }
        values.pop_back();
        return false;
    }
    // A name: the shortest that lets the rest of the pattern fit, tried where that rest's own
    // text starts.
    const std::string_view next = after.substr(0, firstPlaceholder(after).first);
    for (std::size_t end = text.find(next); end != std::string_view::npos;
         end = end < text.size() ? text.find(next, end + 1) : std::string_view::npos) {
        values.emplace_back(text.substr(0, end));
        if (matchPattern(after, text.substr(end), values)) {
            return true;
        }
        values.pop_back();
    }
    return false;
}

}  // namespace

std::optional<CompilerMessageLine> parseCompilerMessage(std::string_view logLine) {
    if (!logLine.starts_with(kCompilerLinePrefix)) {
        return std::nullopt;
    }
    const std::string_view rest = logLine.substr(kCompilerLinePrefix.size());
    for (std::size_t open = rest.find('('); open != std::string_view::npos;
         open = rest.find('(', open + 1)) {
        if (auto message = messageAt(rest, open)) {
            return message;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> messageArguments(std::string_view pattern,
                                                         std::string_view text) {
    std::vector<std::string> values;
    if (!matchPattern(pattern, text, values)) {
        return std::nullopt;
    }
    return values;
}

}  // namespace brassmill
