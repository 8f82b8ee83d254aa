/*
 * Follows symbolic links to the file they lead to and makes relative paths absolute. The shared
 * file services pass absolutePath's result to linkTarget, so temporary and lock files land beside
 * the real file. On failure both return the path they have.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "compile/platform/file_services.h"
#include "compile/platform/file_services_platform.h"
#include "compile/platform/system_services.h"

namespace brassmill {

std::string file_platform::linkTarget(const std::string& fullPath) {
    std::string path = fullPath;
    // Bounded, so that links leading in a circle cannot loop forever.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::string link(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        // A target that fills the buffer may have been cut off, so it is not followed.
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
            return path;
        }
        link.resize(static_cast<std::size_t>(length));
        // A relative target counts from the link's folder: "/a/link" to "../c" becomes "/a/../c".
        path = link.front() == '/' ? link : folderOfPath(path).append(link);
    }
    return path;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::string folder(4096, '\0');
    // ERANGE means the buffer is too small.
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
