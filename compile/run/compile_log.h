#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brassmill {

// The compile log: an ordered list of UTF-8 lines that the compile commands clear and append to.
// The main window's hidden memo is one; a packed log serves the driver.
class CompileLog {
public:
    virtual ~CompileLog() = default;
    virtual void clear() = 0;
    // Appends one line; a line break inside it (from a file name) is shown as an escape, so
    // every line of the log stays one line.
    void append(std::string_view line);
    // Appends `prefix` and `line` (each of whole characters) as one line, as append does; a line
    // that needs no escape is
    // not copied on its way to the log (a compiler line may be hundreds of megabytes long).
    void append(std::string_view prefix, std::string_view line);

    // The text with CR, LF and the Unicode line and paragraph separators as "\r", "\n",
    // "\u2028" and "\u2029".
    static std::string oneLogLine(std::string_view line);

protected:
    virtual void appendLine(std::string_view line) = 0;
    // The same for a line in two pieces; by default they are joined for appendLine.
    virtual void appendJoinedLine(std::string_view prefix, std::string_view rest);
};

// Takes one line of a log; false stops the lines coming.
using LogLineVisitor = std::function<bool(std::string_view line)>;

// A whole log on its way out (to logs.txt, standard output, the explanations), in the one form
// every holder of a log hands it in, without a copy: its lines read in order where they lie.
struct LogLines {
    // Hands every line to the visitor in order; false when the visitor stopped it (or the lines
    // could not be had).
    std::function<bool(const LogLineVisitor& visit)> forEach;
    // True when Windows-1251 can hold every line: the saved file's encoding, known before its
    // first byte is written.
    bool fitsWindows1251 = true;
};
// Writes the next piece of bytes somewhere; false when it could not.
using BytesWriter = std::function<bool(std::string_view bytes)>;

// A log of any length at about the cost of its text: the lines lie end to end in large blocks,
// without a string of their own each, so a compiler that prints millions of short lines costs
// little more than what it printed.
class PackedLog final : public CompileLog {
public:
    void clear() override;

    // Every line in order, until the visitor returns false; false then.
    bool forEachLine(const LogLineVisitor& visit) const;
    // The log's lines as they lie here; valid while the log lives unchanged.
    LogLines lines() const {
        return {[this](const LogLineVisitor& visit) { return forEachLine(visit); },
                fitsWindows1251_};
    }

protected:
    void appendLine(std::string_view line) override { appendJoinedLine({}, line); }
    void appendJoinedLine(std::string_view prefix, std::string_view rest) override;

private:
    // Each block holds whole lines, each followed by '\n' (which a log line never holds).
    std::vector<std::string> blocks_;
    bool fitsWindows1251_ = true;
};

// Writes the bytes of a saved log piece by piece as its lines come, so no copy of a long log is
// made: every line followed by CR LF, in Windows-1251 when it fits every line, else UTF-8 behind
// a byte-order mark, so nothing is lost. False when a piece could not be written or the lines
// could not be had.
bool writeCompileLogFile(const LogLines& log, const BytesWriter& write);

}  // namespace brassmill
