// What the file services do alike on every platform, on top of the platform's own.
#include "compile/platform/file_services.h"
#include "compile/user_error.h"

namespace brassmill {

void writeFileWhole(const std::string& path, std::string_view bytes) {
    if (const auto failure = replaceFileWhole(path, bytes)) {
        if (failure->stoppedShort) {
            throw UserError("Stream write error");
        }
        throw UserError("Cannot create file \"" + absolutePath(path) + "\". " + failure->reason);
    }
}

}  // namespace brassmill
