/*
 * Fuzzes brassmill::parseAge by comparing it with a slower reference written for clarity. Each
 * input becomes a text, either its raw bytes or a chain of number fragments, which both the parser
 * and the model read. Any difference between the two results prints both and aborts, which
 * libFuzzer records as a crash. No state is kept between inputs.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "compile/files/compile_record.h"

// parseAge against a model that works on whole strings and 128-bit numbers.
namespace {

// Cutting the digit list to the base makes 'f' a digit in base 16 but -1 in base 10.
int digitIn(char c, int base) {
    const std::string_view digits = "0123456789abcdef";
    const char lower = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t at = digits.substr(0, static_cast<std::size_t>(base)).find(lower);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Gives -1 for text it rejects, but "-1" and "$FFFFFFFF" also yield -1 as a value. Only leading
// blanks are skipped, so a trailing one fails as a non-digit.
std::int32_t modelAge(std::string text) {
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
        text = "$" + text.substr(2);
    }
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return -1;
    }
    std::string_view rest = std::string_view(text).substr(first);
    bool negative = false;
    if (rest.starts_with('+') || rest.starts_with('-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (rest.starts_with(prefix)) {
            base = 16;
            rest.remove_prefix(prefix.size());
            // At most one prefix is taken: "$x1" leaves "x1", which fails at the 'x'.
            break;
        }
    }
    if (rest.empty()) {
        return -1;
    }
    constexpr __int128 kCap = static_cast<__int128>(1) << 40;  // far past any 32-bit value
    __int128 value = 0;
    for (const char c : rest) {
        const int digit = digitIn(c, base);
        if (digit < 0) {
            return -1;
        }
        value = value * base + digit;
        // Holding the value at the cap keeps endless digits from overflowing, and it stays too
        // large for either base's range check.
        if (value > kCap) {
            value = kCap;
        }
    }
    // The sign is applied before the range check, so "-2147483648" passes while "2147483648" gives
    // -1.
    if (base == 10) {
        const __int128 signedValue = negative ? -value : value;
        if (signedValue < INT32_MIN || signedValue > INT32_MAX) {
            return -1;
        }
        return static_cast<std::int32_t>(signedValue);
    }
    if (value > 0xFFFFFFFF) {
        return -1;
    }
    const __int128 signedValue = negative ? -value : value;
    // The 32-bit pattern of the (possibly negated) hexadecimal value.
    const __int128 wrapped = ((signedValue % 0x100000000) + 0x100000000) % 0x100000000;
    // The upper half of the 32-bit range maps to negatives: "$80000000" gives -2147483648, while
    // "-$FFFFFFFF" wraps to 1.
    return wrapped >= 0x80000000 ? static_cast<std::int32_t>(wrapped - 0x100000000)
                                 : static_cast<std::int32_t>(wrapped);
}

// Pieces that random bytes would rarely spell: signs, prefixes and the numbers at the edges.
// clang-format off
constexpr std::string_view kPieces[] = {
    " ", "\t", "+", "-", "$", "x", "X", "0x", "0X", "0", "1", "9", "F", "f", "G", "a", "12",
    "000000000", "2147483647", "2147483648", "2147483649", "4294967295", "4294967296",
    "7FFFFFFF", "80000000", "80000001", "FFFFFFFF", "100000000", std::string_view("\0", 1)};
// clang-format on

// The first byte tells whether the rest is the text itself or picks pieces to join.
std::string textFrom(const std::uint8_t* data, std::size_t size) {
    // An even first byte stays part of the text, so one starting with '-' (45, odd) comes only
    // from the pieces.
    if (size == 0 || (data[0] & 1) == 0) {
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    std::string text;
    for (std::size_t i = 1; i < size; ++i) {
        text += kPieces[data[i] % std::size(kPieces)];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = textFrom(data, size);
    const std::int32_t got = brassmill::parseAge(text);
    const std::int32_t expected = modelAge(text);
    if (got != expected) {
        std::fprintf(stderr, "parseAge gave %d, the model %d\n", got, expected);
        std::abort();
    }
    return 0;
}
