#include "compile/run/compile_log.h"

#include <algorithm>

#include "compile/text/windows_1251.h"

namespace brassmill {
namespace {

// A short log takes a small block; a long one grows to blocks large enough that their
// bookkeeping does not count, and small enough that the space left at the end of the last one
// does not either.
constexpr std::size_t kFirstBlockSize = 4096;
constexpr std::size_t kLargestBlockSize = 1 << 20;
// Bytes gathered before a piece is written.
constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether oneLogLine would change the text.
bool needsEscape(std::string_view line) {
    return line.find_first_of("\r\n") != std::string_view::npos ||
           line.find("\u2028") != std::string_view::npos ||
           line.find("\u2029") != std::string_view::npos;
}

}  // namespace

void CompileLog::append(std::string_view line) {
    if (needsEscape(line)) {
        appendLine(oneLogLine(line));
    } else {
        appendLine(line);
    }
}

void CompileLog::append(std::string_view prefix, std::string_view line) {
    if (needsEscape(prefix) || needsEscape(line)) {
        append(std::string(prefix) + std::string(line));
    } else {
        appendJoinedLine(prefix, line);
    }
}

void CompileLog::appendJoinedLine(std::string_view prefix, std::string_view rest) {
    std::string line;
    line.reserve(prefix.size() + rest.size());
    line.append(prefix).append(rest);
    appendLine(line);
}

std::string CompileLog::oneLogLine(std::string_view line) {
    std::string result;
    result.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::string_view rest = line.substr(i);
        if (line[i] == '\r') {
            result += "\\r";
        } else if (line[i] == '\n') {
            result += "\\n";
        } else if (rest.starts_with("\u2028")) {
            result += "\\u2028";
            i += 2;
        } else if (rest.starts_with("\u2029")) {
            result += "\\u2029";
            i += 2;
        } else {
            result += line[i];
        }
    }
    return result;
}

void PackedLog::clear() {
    blocks_.clear();
    fitsWindows1251_ = true;
}

void PackedLog::appendJoinedLine(std::string_view prefix, std::string_view rest) {
    const std::size_t size = prefix.size() + rest.size();
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size + 1) {
        const std::size_t blockSize =
            blocks_.empty() ? kFirstBlockSize
                            : std::min(kLargestBlockSize, blocks_.back().capacity() * 2);
        blocks_.emplace_back().reserve(std::max(blockSize, size + 1));
    }
    blocks_.back().append(prefix).append(rest).push_back('\n');
    fitsWindows1251_ =
        fitsWindows1251_ && brassmill::fitsWindows1251(prefix) && brassmill::fitsWindows1251(rest);
}

bool PackedLog::forEachLine(const LogLineVisitor& visit) const {
    for (const std::string& block : blocks_) {
        const std::string_view text = block;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            if (!visit(text.substr(start, end - start))) {
                return false;
            }
            start = end + 1;
        }
    }
    return true;
}

bool writeCompileLogFile(const LogLines& log, const BytesWriter& write) {
    const bool fitsWindows1251 = log.fitsWindows1251;
    std::string piece;
    piece.reserve(kPieceSize + 4096);
    if (!fitsWindows1251) {
        piece = "\xEF\xBB\xBF";
    }
    // A line as long as a piece goes out on its own rather than through the piece, so a line of
    // hundreds of megabytes is not copied on its way out.
    const auto add = [&](std::string_view bytes) {
        if (bytes.size() < kPieceSize) {
            piece += bytes;
            return true;
        }
        const bool written = (piece.empty() || write(piece)) && write(bytes);
        piece.clear();
        return written;
    };
    const bool complete = log.forEach([&](std::string_view line) {
        const bool asItIs = !fitsWindows1251 || isAscii(line);  // ASCII is the same in both
        if (!(asItIs ? add(line) : add(encodeWindows1251OrKeep(line)))) {
            return false;
        }
        piece += "\r\n";
        if (piece.size() < kPieceSize) {
            return true;
        }
        const bool written = write(piece);
        piece.clear();
        return written;
    });
    return complete && (piece.empty() || write(piece));
}

}  // namespace brassmill
