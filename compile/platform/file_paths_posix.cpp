#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "compile/platform/file_services.h"

namespace brassmill {

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) {
            return path;
        }
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + path;
}

// Programs take their arguments as bytes here: every path reaches them as it is.
std::string pathForNarrowProgram(const std::string& path) {
    return path;
}

}  // namespace brassmill
