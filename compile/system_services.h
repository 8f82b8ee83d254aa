#pragma once

#include <cstdint>
#include <string>

namespace brassmill {

// The platform's path delimiter: '/' on POSIX, '\\' on Windows.
extern const char kPathDelimiter;

// The folder of the running executable, ending with the path delimiter.
std::string programFolderOfExecutable();

// A millisecond tick counter that wraps around at 2^32; only differences mean anything.
std::uint32_t tickCount();

}  // namespace brassmill
