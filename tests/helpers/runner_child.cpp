// A console program for the runner tests. Its arguments are steps, done in order:
//   out TEXT          write TEXT to standard output; \r \n \t \0 \\ and \xNN are decoded
//   raw TEXT          write TEXT as it is, then a line end
//   slow TEXT SIZE    the same, SIZE bytes at a time with a short pause after each
//   err COUNT         write COUNT bytes of "stderr!" text to standard error
//   flood MIB         write MIB mebibytes (to the next whole line) of 80-byte compiler lines to
//                     standard output and as much to standard error, interleaved in blocks of
//                     about a page, as a chatty console program does
//   fds               write "stdin: eof|data|closed" and "open: <descriptors 0..1023>"; on
//                     Windows "stdin: none|eof|data|closed" and "open: <standard handles 0..2>"
//   cwd               write the current directory (UTF-8) and a line end
//   mark PATH         create the file PATH (UTF-8), to tell a test how far the child has got
//   sleep MS          wait MS milliseconds
//   exit CODE         end with that exit code
//   crash             end at once as a crash does (killed by SIGKILL; status 0xC0000005)
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string decode(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char code = text[++i];
        switch (code) {
            case 'r':
                bytes += '\r';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 't':
                bytes += '\t';
                break;
            case '0':
                bytes += '\0';
                break;
            case 'x': {
                unsigned value = 0;
                const char* digits = text.data() + i + 1;
                if (i + 2 < text.size() &&
                    std::from_chars(digits, digits + 2, value, 16).ptr == digits + 2) {
                    bytes += static_cast<char>(value);
                    i += 2;
                    break;
                }
                bytes += "\\x";
                break;
            }
            default:
                bytes += code;
                break;
        }
    }
    return bytes;
}

// Standard output is 1 and standard error 2, on Windows too; bytes go out untranslated.
#ifdef _WIN32
bool writeAll(int fd, const char* bytes, std::size_t count) {
    const HANDLE stream = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(stream, bytes, static_cast<DWORD>(count), &written, nullptr) ||
            written == 0) {
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}
#else
bool writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}
#endif

bool writeInPieces(int fd, const std::string& bytes, std::size_t pieceSize) {
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
        const std::size_t count = std::min(pieceSize, bytes.size() - at);
        if (!writeAll(fd, bytes.data() + at, count)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool writeErrorText(std::size_t count) {
    const std::string pattern = "stderr!";
    std::string bytes;
    while (bytes.size() < count) {
        bytes += pattern;
    }
    bytes.resize(count);
    return writeAll(2, bytes.data(), bytes.size());
}

bool flood(std::size_t mebibytes) {
    constexpr std::size_t kLineLength = 80;
    // Whole lines only, so the output ends with a line end.
    const std::size_t total = ((mebibytes << 20) + kLineLength - 1) / kLineLength * kLineLength;
    constexpr std::size_t kLinesPerBlock = 51;
    std::string outBlock;
    for (std::size_t line = 0; line < kLinesPerBlock; ++line) {
        std::string text =
            "plugin.sma(" + std::to_string(line + 1) + ") : warning 217: loose indentation";
        text.resize(kLineLength - 2, '.');
        outBlock += text + "\r\n";
    }
    const std::string errBlock(outBlock.size(), 'e');
    for (std::size_t done = 0; done < total;) {
        const std::size_t count = std::min(outBlock.size(), total - done);
        if (!writeAll(1, outBlock.data(), count) || !writeAll(2, errBlock.data(), count)) {
            return false;
        }
        done += count;
    }
    return true;
}

#ifdef _WIN32
bool reportDescriptors() {
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const auto present = [](HANDLE handle) {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    };
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string report;
    if (!present(input)) {
        report = "stdin: none\n";
    } else {
        char probe;
        DWORD got = 0;
        const BOOL read = ReadFile(input, &probe, 1, &got, nullptr);
        report = !read ? "stdin: closed\n" : got == 0 ? "stdin: eof\n" : "stdin: data\n";
    }
    report += "open:";
    for (int i = 0; i < 3; ++i) {
        if (present(GetStdHandle(standard[i]))) {
            report += ' ' + std::to_string(i);
        }
    }
    report += '\n';
    return writeAll(1, report.data(), report.size());
}
#else
bool reportDescriptors() {
    char probe;
    const ssize_t got = ::read(0, &probe, 1);
    std::string report = got == 0 ? "stdin: eof\n" : got > 0 ? "stdin: data\n" : "stdin: closed\n";
    report += "open:";
    for (int fd = 0; fd < 1024; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            report += ' ' + std::to_string(fd);
        }
    }
    report += '\n';
    return writeAll(1, report.data(), report.size());
}
#endif

// Platform differences beyond the standard streams.
#ifdef _WIN32
void crash() {
    TerminateProcess(GetCurrentProcess(), 0xC0000005);
}
#else
void crash() {
    ::kill(::getpid(), SIGKILL);
}
#endif

std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

bool writeCurrentDirectory() {
    const std::u8string folder = std::filesystem::current_path().u8string();
    const std::string line = std::string(folder.begin(), folder.end()) + "\n";
    return writeAll(1, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = false;
        if (step == "out" && hasValue) {
            const std::string bytes = decode(argv[++i]);
            ok = writeAll(1, bytes.data(), bytes.size());
        } else if (step == "raw" && hasValue) {
            const std::string bytes = std::string(argv[++i]) + "\n";
            ok = writeAll(1, bytes.data(), bytes.size());
        } else if (step == "slow" && i + 2 < argc) {
            const std::string bytes = decode(argv[++i]);
            const long pieceSize = std::strtol(argv[++i], nullptr, 10);
            ok = pieceSize > 0 && writeInPieces(1, bytes, static_cast<std::size_t>(pieceSize));
        } else if (step == "err" && hasValue) {
            ok = writeErrorText(std::strtoul(argv[++i], nullptr, 10));
        } else if (step == "flood" && hasValue) {
            ok = flood(std::strtoull(argv[++i], nullptr, 10));
        } else if (step == "fds") {
            ok = reportDescriptors();
        } else if (step == "cwd") {
            ok = writeCurrentDirectory();
        } else if (step == "mark" && hasValue) {
            ok = static_cast<bool>(std::ofstream(pathFromUtf8(argv[++i])));
        } else if (step == "sleep" && hasValue) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[++i])));
            ok = true;
        } else if (step == "crash") {
            crash();
        } else if (step == "exit" && hasValue) {
            return std::atoi(argv[++i]);
        }
        if (!ok) {
            std::fprintf(stderr, "runner_child: step %d (%s) failed\n", i, step.c_str());
            return 100;
        }
    }
    return 0;
}
