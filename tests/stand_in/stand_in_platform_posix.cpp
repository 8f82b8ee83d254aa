#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/stand_in/stand_in_platform.h"

namespace brassmill {

const char kCompilerDelimiter = '/';

std::string missingLibraryLine() {
    // The dynamic loader's search: the folders of LD_LIBRARY_PATH, an empty one meaning the
    // current directory, where the compiler's own loader also looks.
    std::string folders = ".:";
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
        folders += path;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folders.find(':', start);
        // At the last folder `end` is npos; `end - start` is then still huge, and substr stops at
        // the text's end.
        std::string folder = folders.substr(start, end - start);
        folder = folder.empty() ? std::string("./") : folder + "/";
        if (::access((folder + "amxxpc32.so").c_str(), R_OK) == 0) {
            return {};
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return "compiler failed to instantiate: amxxpc32.so: cannot open shared object file: No such "
           "file or directory";
}

std::string ownProgramPath() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink writes no terminator, so its count sets the length; a failure (-1) gives an empty
    // path.
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return path;
}

bool folderExists(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a folder counts.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void crash() {
    ::kill(::getpid(), SIGKILL);
    std::abort();  // not reached
}

}  // namespace brassmill
