#include "compile/compile_log.h"

#include "compile/windows_1251.h"

namespace brassmill {

std::string compileLogFileBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += encodeWindows1251Lossy(line);
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace brassmill
