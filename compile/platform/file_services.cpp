// What the file services do alike on every platform, on top of the platform's own.
#include "compile/platform/file_services.h"
#include "compile/user_error.h"

namespace brassmill {

std::optional<FileWriteFailure> replaceFileWhole(const std::string& path, std::string_view bytes) {
    return replaceFileWhole(path, [bytes](const FilePieceWriter& write) { return write(bytes); });
}

void writeFileWhole(const std::string& path, std::string_view bytes) {
    writeFileWhole(path, [bytes](const FilePieceWriter& write) { return write(bytes); });
}

void writeFileWhole(const std::string& path, const FileContentSource& content) {
    if (const auto failure = replaceFileWhole(path, content)) {
        if (failure->stoppedShort) {
            throw UserError("Stream write error");
        }
        throw UserError("Cannot create file \"" + absolutePath(path) + "\". " + failure->reason);
    }
}

}  // namespace brassmill
