#include <signal.h>

#include "driver/console_platform.h"

namespace brassmill {

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

// POSIX streams never translate line ends.
void useBinaryStandardStreams() {}

void failWritesToClosedPipes() {
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace brassmill
