#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/files/include_scan.h"

namespace brassmill {

// The digests only have to tell a user's own edits apart, not resist forgery, so they are made
// of two well-known non-cryptographic hashes that need no library on either platform: xxHash64
// over each file's bytes (it reads eight bytes at a step, where FNV-1a takes one: a megabyte of
// include files is read at every check), and FNV-1a over the few short fields around them.

// 64-bit FNV-1a.
class Fnv1a64 {
public:
    void add(std::string_view bytes);
    // The length first, so that no two sequences of fields run together alike.
    void addField(std::string_view bytes);
    std::uint64_t value() const { return state_; }

private:
    std::uint64_t state_ = 0xcbf29ce484222325ull;
};

// XXH64 with seed 0.
std::uint64_t xxHash64(std::string_view bytes);

struct SourceDigest {
    std::string text;  // 16 lowercase hexadecimal digits
    // False when an #include was not found, a file could not be read or the nesting ran too
    // deep: such a source never counts as unchanged.
    bool trustworthy = false;
};

// A digest of what the compiler reads for the source: the source's bytes, then each include
// file's path and bytes in reading order, then the names of missing #tryinclude files. (Each
// file's bytes go in by their xxHash64.) Include files are found as the compiler finds them
// along the search, and read through the process's include file cache.
SourceDigest sourceDigest(const std::string& sourcePath, const IncludeSearch& search);

// A digest of one file's bytes, in the same form: what tells one compiled plugin from another,
// however close together in time they were written and whatever their size. Nothing when the
// file cannot be read.
std::optional<std::string> fileDigest(const std::string& path);

// The digest of bytes already read, in the same form as fileDigest's: fileDigest(path) is
// bytesDigest of the file's bytes.
std::string bytesDigest(std::string_view bytes);

}  // namespace brassmill
