/*
 * Turns the error of a failed program start into readable text, looking into the program file
 * where the bare error may mislead. notStartedReason takes the system's words and, for ENOENT and
 * ENOEXEC, asks programStarter, which tells ELF files from "#!" scripts by their first bytes and
 * hands the former to elfLoader. Whatever cannot be read leaves the starter's path empty, so no
 * missing loader or interpreter is reported.
 */
#include "compile/platform/start_failure_posix.h"

#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "compile/platform/unique_fd_posix.h"

namespace brassmill {
namespace {

// What a program file needs to be started: the loader an ELF program names (empty for a static
// one), or the interpreter on a script's "#!" line; and whether it is a 32-bit ELF program.
struct ProgramStarter {
    std::string path;
    bool loader = false;  // an ELF program's loader, else a script's interpreter
    bool is32Bit = false;
};

// Early returns keep `is32Bit`, which is all the ENOEXEC message needs. Entries are read one
// `sizeof entry` apart, so a header giving another entry size is refused.
template <typename Header, typename ProgramHeader>
ProgramStarter elfLoader(int fd, bool is32Bit) {
    ProgramStarter starter{{}, true, is32Bit};
    Header header;
    if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        header.e_phentsize != sizeof(ProgramHeader)) {
        return starter;
    }
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ProgramHeader entry;
        const off_t at = static_cast<off_t>(header.e_phoff + i * sizeof entry);
        if (::pread(fd, &entry, sizeof entry, at) != static_cast<ssize_t>(sizeof entry)) {
            break;
        }
        // The size counts the closing NUL, so 1 would be an empty path; PATH_MAX bounds the
        // allocation, as the size comes from the file.
        if (entry.p_type == PT_INTERP && entry.p_filesz > 1 && entry.p_filesz <= PATH_MAX) {
            std::string path(static_cast<std::size_t>(entry.p_filesz), '\0');
            if (::pread(fd, path.data(), path.size(), static_cast<off_t>(entry.p_offset)) ==
                static_cast<ssize_t>(path.size())) {
                starter.path = path.c_str();  // up to its closing NUL
            }
            break;
        }
    }
    return starter;
}

ProgramStarter programStarter(const std::string& program) {
    const UniqueFd fd(::open(program.c_str(), O_RDONLY | O_CLOEXEC));
    char start[EI_NIDENT] = {};
    if (!fd || ::pread(fd.get(), start, sizeof start, 0) < 4) {
        return {};
    }
    if (std::memcmp(start, ELFMAG, SELFMAG) == 0) {
        return start[EI_CLASS] == ELFCLASS32 ? elfLoader<Elf32_Ehdr, Elf32_Phdr>(fd.get(), true)
                                             : elfLoader<Elf64_Ehdr, Elf64_Phdr>(fd.get(), false);
    }
    char line[256] = {};
    const ssize_t got = ::pread(fd.get(), line, sizeof line - 1, 0);
    if (got < 3 || line[0] != '#' || line[1] != '!') {
        return {};
    }
    const std::string_view text(line + 2, static_cast<std::size_t>(got) - 2);
    const auto first = text.find_first_not_of(" \t");
    // For "#!/usr/bin/env python3", `first` is 0 and `last` 12, giving "/usr/bin/env" without its
    // argument. Without a closing blank `last` is npos, and substr takes the rest.
    const auto last = text.find_first_of(" \t\r\n", first);
    return first == std::string_view::npos
               ? ProgramStarter{}
               : ProgramStarter{std::string(text.substr(first, last - first)), false, false};
}

}  // namespace

std::string notStartedReason(const std::string& program, int error) {
    std::string reason = std::strerror(error);
    // A bare name is looked up on PATH, so opening it here could inspect a different file in the
    // current folder.
    if ((error != ENOENT && error != ENOEXEC) || program.find('/') == std::string::npos) {
        return reason;
    }
    const ProgramStarter starter = programStarter(program);
    // The parenthesis stays open for each message to close.
    constexpr std::string_view kNo32Bit =
        "this system lacks 32-bit support (on Debian, the package libc6-i386";
    // A missing program also gives ENOENT, but then the path is empty and the system's text stands
    // alone.
    if (error == ENOENT && !starter.path.empty() && ::access(starter.path.c_str(), F_OK) != 0) {
        reason += std::string(": its ") + (starter.loader ? "loader " : "interpreter ") +
                  starter.path + " is missing";
        if (starter.is32Bit) {
            reason += std::string(": ") + std::string(kNo32Bit) + ")";
        }
    } else if (error == ENOEXEC && starter.is32Bit) {
        reason +=
            std::string(": ") + std::string(kNo32Bit) + " and a kernel that runs 32-bit programs)";
    }
    return reason;
}

}  // namespace brassmill
