/*
 * Hashes a source together with what its include scan reports, giving a hex digest to compare
 * later. The scan's callback feeds each file as it is read, then the missing includes follow, so
 * the order of the scan is part of the result.
 */
#include "compile/source_digest.h"

#include "compile/include_scan.h"
#include "compile/platform/file_services.h"

namespace brassmill {
namespace {

std::string hexDigits(std::uint64_t value) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, so leading zeros stay: 0x1F gives fourteen zeros, then "1f".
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
        // Without the cast, bytes from 0x80 up would sign-extend where char is signed.
        state = (state ^ static_cast<unsigned char>(c)) * kPrime;
    }
    state_ = state;
}

void Fnv1a64::addField(std::string_view bytes) {
    // The length goes first, so "ab", "c" and "a", "bc" hash differently.
    std::uint64_t length = bytes.size();
    char encoded[8];
    for (char& byte : encoded) {
        // Low byte first, whatever the machine's byte order.
        byte = static_cast<char>(length & 0xFF);
        length >>= 8;
    }
    add(std::string_view(encoded, sizeof encoded));
    add(bytes);
}

SourceDigest sourceDigest(const std::string& sourcePath,
                          const std::vector<std::string>& includeFolders) {
    Fnv1a64 hash;
    bool first = true;
    const IncludeScan scan = scanIncludes(
        sourcePath, includeFolders, [&](const std::string& path, std::string_view bytes) {
            // The source's own path is the record's business, an include's path is ours: the
            // same name found in another folder is another file.
            hash.addField(first ? std::string_view() : std::string_view(path));
            hash.addField(bytes);
            first = false;
        });
    // Names not found count too, tagged by kind.
    for (const MissingInclude& include : scan.missing) {
        hash.addField(include.tryInclude ? "tryinclude" : "include");
        hash.addField(include.name);
    }

    return {hexDigits(hash.value()), scan.everythingFound()};
}

std::optional<std::string> fileDigest(const std::string& path) {
    const std::optional<std::string> bytes = readFileWhole(path);
    if (!bytes) {
        return std::nullopt;
    }
    Fnv1a64 hash;
    // An empty file still gets a digest; only a failed read gives none.
    hash.addField(*bytes);
    return hexDigits(hash.value());
}

}  // namespace brassmill
