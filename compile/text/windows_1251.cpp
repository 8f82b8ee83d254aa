#include "compile/text/windows_1251.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brassmill {
namespace {

// Code points of the bytes 0x80..0xFF. 0x98 has no character in Windows-1251; it maps to the
// control character U+0098 so that every byte comes back unchanged.
// One row per eight bytes, 0x80 to 0xFF.
// clang-format off
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// clang-format on

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The Windows-1251 byte of a code point, or -1.
int byteOf(char32_t c) {
    if (c < 0x80) {
        return static_cast<int>(c);
    }
    if (c >= 0x0410 && c <= 0x044F) {  // А..я, the common case
        return static_cast<int>(c - 0x0410 + 0xC0);
    }
    for (std::size_t i = 0; i < 64; ++i) {
        if (kHighHalf[i] == c) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

// Reads one UTF-8 character at `pos`; false (and `pos` past one byte) when the bytes are not
// well-formed UTF-8.
bool nextCodePoint(std::string_view text, std::size_t& pos, char32_t& c) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        c = lead;
        ++pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        ++pos;
        return false;
    }
    if (pos + length > text.size()) {
        ++pos;
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return false;
    }
    pos += length;
    return true;
}

// How a run of non-ASCII bytes in a line that is not wholly UTF-8 is read.
enum class PieceKind {
    Windows1251,  // not UTF-8
    Utf8,         // UTF-8 that Windows-1251 text hardly ever makes by chance
    // One two-byte UTF-8 character: also what a Windows-1251 capital letter makes with a sign or
    // a rarer letter after it ("Т»", "Ці"); it goes with the nearest piece that is not in doubt.
    Either,
};

struct Piece {
    std::size_t start;
    std::size_t end;
    PieceKind kind;
};

// The runs of bytes above 0x7F of a line that is not wholly UTF-8, each with its reading.
std::vector<Piece> piecesOf(std::string_view bytes) {
    std::vector<Piece> pieces;
    for (std::size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x80) {
            ++end;
        }
        const std::string_view run = bytes.substr(at, end - at);
        const PieceKind kind = !isValidUtf8(run) ? PieceKind::Windows1251
                               : run.size() == 2 ? PieceKind::Either
                                                 : PieceKind::Utf8;
        pieces.push_back({at, end, kind});
        at = end;
    }
    // Each doubtful piece takes the reading of the nearest certain one (the one before on a tie);
    // the line is not wholly UTF-8, so there is at least one Windows-1251 piece.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> certainBefore(pieces.size(), kNone);
    for (std::size_t i = 0, last = kNone; i < pieces.size(); ++i) {
        certainBefore[i] = last;
        if (pieces[i].kind != PieceKind::Either) {
            last = i;
        }
    }
    std::vector<PieceKind> settled(pieces.size());
    for (std::size_t i = pieces.size(), next = kNone; i-- > 0;) {
        settled[i] = pieces[i].kind;
        if (pieces[i].kind != PieceKind::Either) {
            next = i;
            continue;
        }
        const std::size_t before = certainBefore[i];
        const bool takeBefore =
            next == kNone || (before != kNone && pieces[i].start - pieces[before].end <=
                                                     pieces[next].start - pieces[i].end);
        const std::size_t chosen = takeBefore ? before : next;
        settled[i] = chosen == kNone ? PieceKind::Windows1251 : pieces[chosen].kind;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].kind = settled[i];
    }
    return pieces;
}

}  // namespace

std::string decodeWindows1251(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            out += ch;
        } else {
            appendUtf8(out, kHighHalf[byte - 0x80]);
        }
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    char32_t c = 0;
    while (pos < bytes.size()) {
        if (!nextCodePoint(bytes, pos, c)) {
            return false;
        }
    }
    return true;
}

std::string decodeUtf8OrWindows1251(std::string_view bytes) {
    // Plain ASCII reads the same either way.
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    // Some of the line is not UTF-8: it may still hold a piece that is (a UTF-8 source's text
    // behind a path in the ANSI code page, or the other way round). Such pieces never touch:
    // the compiler puts punctuation or blanks between a path and a message.
    const std::vector<Piece> pieces = piecesOf(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    std::size_t at = 0;
    for (const Piece& piece : pieces) {
        out.append(bytes.substr(at, piece.start - at));
        const std::string_view text = bytes.substr(piece.start, piece.end - piece.start);
        if (piece.kind == PieceKind::Utf8) {
            out.append(text);
        } else {
            out += decodeWindows1251(text);
        }
        at = piece.end;
    }
    out.append(bytes.substr(at));
    return out;
}

bool fitsWindows1251(std::string_view utf8) {
    std::size_t pos = 0;
    char32_t c = 0;
    while (pos < utf8.size()) {
        if (!nextCodePoint(utf8, pos, c) || byteOf(c) < 0) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> encodeWindows1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = 0;
        const int byte = nextCodePoint(utf8, pos, c) ? byteOf(c) : -1;
        if (byte < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(byte);
    }
    return out;
}

std::string encodeWindows1251OrKeep(std::string_view utf8) {
    auto encoded = encodeWindows1251(utf8);
    return encoded ? std::move(*encoded) : std::string(utf8);
}

}  // namespace brassmill
