/*
 * Reduces a source and its include files to 16 hexadecimal digits that can be compared with an
 * earlier result. sourceDigest has scanIncludes walk the files, and a visitor feeds each one's
 * path and content hash, as length-prefixed fields, into one running FNV-1a state; the missing
 * includes follow once the walk is over. That state depends on order, so the same files met in
 * another order give another digest. fileDigest and bytesDigest involve no scan and print the
 * xxHash64 of the bytes directly.
 */
#include "compile/files/source_digest.h"

#include <bit>
#include <cstring>

#include "compile/files/include_scan.h"
#include "compile/platform/file_services.h"

namespace brassmill {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// `bits` must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
std::uint64_t rotateLeft(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

// Little-endian, whatever the machine's order; one load where the machine's is little-endian.
template <typename Word>
std::uint64_t readLittleEndian(const char* at) {
    Word word;
    // Copied rather than read through a cast pointer, as `at` may not be aligned for Word.
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native != std::endian::little) {
        Word swapped = 0;
        for (std::size_t i = 0; i < sizeof word; ++i) {
            // Bytes 01 02 03 04 load as 0x01020304 on a big-endian machine; taking the low byte
            // first rebuilds 0x04030201.
            swapped = static_cast<Word>((swapped << 8) | ((word >> (8 * i)) & 0xFF));
        }
        word = swapped;
    }
    return word;
}

std::uint64_t xxRound(std::uint64_t accumulator, std::uint64_t input) {
    return rotateLeft(accumulator + input * kPrime2, 31) * kPrime1;
}

std::uint64_t xxMerge(std::uint64_t hash, std::uint64_t lane) {
    return (hash ^ xxRound(0, lane)) * kPrime1 + kPrime4;
}

// The digest's text: 16 lowercase hexadecimal digits.
std::string hexDigits(std::uint64_t value) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the last digit back, so small values keep their leading zeros: 0x2F ends in "2f"
    // after fourteen zeros.
    for (auto at = text.rbegin(); at != text.rend(); ++at) {
        *at = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

}  // namespace

void Fnv1a64::add(std::string_view bytes) {
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t state = state_;
    for (const char c : bytes) {
        // Without the cast, a byte above 0x7F would sign-extend where char is signed and give
        // another hash there.
        state = (state ^ static_cast<unsigned char>(c)) * kPrime;
    }
    state_ = state;
}

void Fnv1a64::addField(std::string_view bytes) {
    std::uint64_t length = bytes.size();
    char encoded[8];
    // Lowest byte first on any machine: 300 goes in as 2C 01 and six zero bytes.
    for (char& byte : encoded) {
        byte = static_cast<char>(length & 0xFF);
        length >>= 8;
    }
    add(std::string_view(encoded, sizeof encoded));
    add(bytes);
}

std::uint64_t xxHash64(std::string_view bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    std::uint64_t hash = 0;
    if (bytes.size() >= 32) {
        std::uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
        for (; end - at >= 32; at += 32) {
            for (std::size_t lane = 0; lane < 4; ++lane) {
                lanes[lane] = xxRound(lanes[lane], readLittleEndian<std::uint64_t>(at + lane * 8));
            }
        }
        hash = rotateLeft(lanes[0], 1) + rotateLeft(lanes[1], 7) + rotateLeft(lanes[2], 12) +
               rotateLeft(lanes[3], 18);
        for (const std::uint64_t lane : lanes) {
            hash = xxMerge(hash, lane);
        }
    } else {
        hash = kPrime5;
    }
    hash += bytes.size();
    // The tail shrinks by steps: 47 bytes take one 32-byte round, one of 8, one of 4 and three
    // single bytes.
    for (; end - at >= 8; at += 8) {
        hash = rotateLeft(hash ^ xxRound(0, readLittleEndian<std::uint64_t>(at)), 27) * kPrime1 +
               kPrime4;
    }
    if (end - at >= 4) {
        hash = rotateLeft(hash ^ (readLittleEndian<std::uint32_t>(at) * kPrime1), 23) * kPrime2 +
               kPrime3;
        at += 4;
    }
    for (; at < end; ++at) {
        hash = rotateLeft(hash ^ (static_cast<unsigned char>(*at) * kPrime5), 11) * kPrime1;
    }
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return hash;
}

SourceDigest sourceDigest(const std::string& sourcePath, const IncludeSearch& search) {
    Fnv1a64 hash;
    bool first = true;
    ScanVisitors visit;
    visit.file = [&](const std::string& path, const ScannedFile& file) {
        // The source's own path is the record's business, an include's path is ours: the same
        // name found in another folder is another file.
        hash.addField(first ? std::string_view() : std::string_view(path));
        hash.addField(hexDigits(file.contentHash));
        first = false;
    };
    const IncludeScan scan = scanIncludes(sourcePath, search, visit);
    for (const MissingInclude& include : scan.missing) {
        // The keyword goes in too, so changing a missing #tryinclude to #include changes the
        // digest.
        hash.addField(include.tryInclude ? "tryinclude" : "include");
        hash.addField(include.name);
    }

    // The text is filled in even when the scan fell short, so callers must check the flag before
    // comparing.
    return {hexDigits(hash.value()), scan.everythingFound()};
}

std::optional<std::string> fileDigest(const std::string& path) {
    const std::optional<std::string> bytes = readFileIfPossible(path);
    // An empty file still gets a digest; only a failed read gives nothing.
    if (!bytes) {
        return std::nullopt;
    }
    return bytesDigest(*bytes);
}

std::string bytesDigest(std::string_view bytes) {
    return hexDigits(xxHash64(bytes));
}

}  // namespace brassmill
