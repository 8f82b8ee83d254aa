/*
 * Escapes line breaks inside a log line as it is appended, and later joins the finished lines into
 * the bytes of one file.
 */
#include "compile/compile_log.h"

#include "compile/windows_1251.h"

namespace brassmill {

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
            // The separator takes three bytes in UTF-8; the loop's own step passes the first, so
            // the other two are skipped here.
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

std::string compileLogFileBytes(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    // The joined text is encoded as a whole, so one character that does not fit switches every
    // line to UTF-8.
    if (auto encoded = encodeWindows1251(text)) {
        return std::move(*encoded);
    }
    return "\xEF\xBB\xBF" + text;
}

}  // namespace brassmill
