#pragma once

#include <string>

namespace brassmill {

// Why `program` could not be started with `error`, in the system's words, and where a file that
// is there is still "not found" or of an unknown format, what it needs: its loader or
// interpreter, or 32-bit support (the compiler of the distribution is a 32-bit program, and its
// loader comes with it).
std::string notStartedReason(const std::string& program, int error);

}  // namespace brassmill
