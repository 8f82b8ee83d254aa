// Writes MIB mebibytes (to the next whole line) to standard output as lines of 80 bytes and as much
// to standard error, interleaved in blocks, the way a chatty console program does: bench_child MIB
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    constexpr std::size_t kLineLength = 80;
    // Whole lines only, so the output ends with a line end.
    const std::size_t requested = std::strtoull(argv[1], nullptr, 10) << 20;
    const std::size_t total = (requested + kLineLength - 1) / kLineLength * kLineLength;
    constexpr std::size_t kLinesPerBlock = 51;  // about one page per write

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
            return 1;
        }
        done += count;
    }
    return 0;
}
