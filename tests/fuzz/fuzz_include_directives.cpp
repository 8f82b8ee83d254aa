// The include directive reader on any text: it must not fail, line ends must not matter, and no
// text can hide a directive that stands on the line after a line holding "*/" alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compile/files/include_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto directives = brassmill::includeDirectives(text);
    for (const auto& directive : directives) {
        if (directive.name.find('\n') != std::string::npos) {
            std::abort();
        }
    }

    std::string crlf;
    for (const char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    if (brassmill::includeDirectives(crlf) != directives) {
        std::abort();
    }

    const auto withLast = brassmill::includeDirectives(text + "\n*/\n#include <last>\n");
    if (withLast.empty() || withLast.back().name != "last" || !withLast.back().angle ||
        withLast.back().tryInclude) {
        std::abort();
    }
    return 0;
}
