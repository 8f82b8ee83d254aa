#include "compile/compile_log.h"

#include "compile/windows_1251.h"

namespace brassmill {

std::string compileLogFileBytes(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    if (auto encoded = encodeWindows1251(text)) {
        return std::move(*encoded);
    }
    return "\xEF\xBB\xBF" + text;
}

}  // namespace brassmill
