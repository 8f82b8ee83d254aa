// The profile file's encodings, and a file read whole for many lookups: alike on every
// platform.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "compile/platform/file_services.h"
#include "compile/platform/profile_file.h"
#include "compile/platform/profile_file_encoding.h"
#include "compile/text/windows_1251.h"

namespace brassmill {
namespace {

// Turns a profile file's bytes into text that can be searched, and back. The byte-order mark picks
// the encoding: marked files are held as UTF-8, and a file without a mark keeps its bytes as they
// are. Names and values are brought into that form by inFileForm and values leave it through
// valueOfFileForm. A ProfileSnapshot builds on these, taking either the whole file or one section
// read in pieces, and ansi_ remembers the form for later lookups.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

// Splits the code point into groups of six bits from the low end: 0x416 gives D0 96. Surrogates
// are not refused, which utf8OfUtf16Le relies on for lone ones.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16LE to UTF-8. A lone surrogate is written as its own three bytes (as WTF-8 does), so the
// way back gives every unit as it was.
std::string utf8OfUtf16Le(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    const auto unitAt = [&](std::size_t at) {
        // Without the step through unsigned char, a byte from 0x80 up could be sign-extended and
        // spoil the other half of the unit.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8);
    };
    // An odd last byte is left out here; decodeProfileFile keeps it in oddByte.
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const std::uint32_t unit = unitAt(at);
        if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < bytes.size()) {
            const std::uint32_t low = unitAt(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of two skips
                // the low half, which would otherwise be written again as a lone surrogate.
                appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                at += 2;
                continue;
            }
        }
        appendUtf8(text, unit);
    }
    return text;
}

// Takes one unit below 0x10000; higher bits would be lost in the second cast, so the caller splits
// larger code points first.
void appendUtf16Le(std::string& out, std::uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// UTF-8 (lone surrogates included) to UTF-16LE; a byte that starts no character becomes U+FFFD.
std::string utf16LeOfUtf8(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        std::uint32_t c = length == 1   ? lead
                          : length == 2 ? lead & 0x1Fu
                          : length == 3 ? lead & 0x0Fu
                                        : lead & 0x07u;
        // The length check keeps the loop below inside the text when a character is cut off at the
        // end.
        bool valid = length != 0 && at + length <= text.size();
        for (std::size_t i = 1; valid && i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3Fu);
        }
        if (!valid) {
            appendUtf16Le(bytes, 0xFFFD);
            // Only the lead byte is given up, so what follows is still read: E0 41 becomes U+FFFD
            // and then A.
            ++at;
            continue;
        }
        at += length;
        if (c >= 0x10000) {
            // The way back for a pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give
            // D83D and lower ten bits 0x200 give DE00.
            appendUtf16Le(bytes, 0xD800 + ((c - 0x10000) >> 10));
            appendUtf16Le(bytes, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            appendUtf16Le(bytes, c);
        }
    }
    return bytes;
}

}  // namespace

ProfileFileText decodeProfileFile(std::string bytes) {
    ProfileFileText file;
    const std::string_view view = bytes;
    // substr gives what there is when the file is shorter than the mark, so an empty file simply
    // matches neither. The view looks into bytes and must not be used once bytes is erased or
    // moved from.
    if (view.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        file.encoding = FileEncoding::Utf8;
        bytes.erase(0, kUtf8Mark.size());
        file.text = std::move(bytes);
    } else if (view.substr(0, kUtf16LeMark.size()) == kUtf16LeMark) {
        file.encoding = FileEncoding::Utf16Le;
        const std::string_view units = view.substr(kUtf16LeMark.size());
        file.text = utf8OfUtf16Le(units);
        if (units.size() % 2 != 0) {
            file.oddByte = units.substr(units.size() - 1);
        }
    } else {
        file.text = std::move(bytes);
    }
    return file;
}

// The text must already be in the form formOf tells for this file. The mark and the odd last byte
// are put back around it, so decoding and encoding an unchanged file does not lose them.
std::string encodeProfileFile(const ProfileFileText& file, std::string_view text) {
    switch (file.encoding) {
        case FileEncoding::Utf8:
            return std::string(kUtf8Mark) + std::string(text);
        case FileEncoding::Utf16Le:
            return std::string(kUtf16LeMark) + utf16LeOfUtf8(text) + file.oddByte;
        case FileEncoding::Ansi:
            break;
    }
    return std::string(text);
}

// UTF-16 counts as UTF-8 here because decodeProfileFile has already converted its text.
ProfileTextForm formOf(const ProfileFileText& file) {
    return file.encoding == FileEncoding::Ansi ? ProfileTextForm::Windows1251
                                               : ProfileTextForm::Utf8;
}

std::string inFileForm(std::string_view text, const ProfileFileText& file) {
    if (file.encoding == FileEncoding::Ansi) {
        return encodeWindows1251OrKeep(text);
    }
    // Text that is not valid UTF-8 is taken to be Windows-1251, so callers may pass either.
    return isValidUtf8(text) ? std::string(text) : decodeWindows1251(text);
}

std::string valueOfFileForm(std::string value, const ProfileFileText& file) {
    if (file.encoding == FileEncoding::Ansi) {
        return decodeWindows1251(value);
    }
    return value;  // moved out, not copied
}

// One entry that cannot be stored refuses the whole list, and an empty list passes.
std::optional<ProfileStoreFailure> refusedEntries(std::string_view section,
                                                  std::initializer_list<ProfileEntry> entries) {
    for (const ProfileEntry& entry : entries) {
        if (!isStorableEntry(section, entry.key, entry.value)) {
            return ProfileStoreFailure{"A name or value would break the file's lines"};
        }
    }
    return std::nullopt;
}

ProfileSnapshot::ProfileSnapshot(const std::string& path) {
    // If the file cannot be read, the sections stay as they were default-made.
    if (std::optional<std::string> bytes = readFileIfPossible(path)) {
        ProfileFileText file = decodeProfileFile(std::move(*bytes));
        ansi_ = file.encoding == FileEncoding::Ansi;
        const ProfileTextForm form = formOf(file);
        sections_ = ProfileSections(std::move(file.text), form);
    }
}

// The keeper is made only on the first piece, because the section name must be in the file's own
// form before it can be compared, and only the mark tells that form.
ProfileSnapshot::ProfileSnapshot(const std::string& path, std::string_view onlySection) {
    std::optional<ProfileSectionKeeper> keeper;
    bool utf16 = false;
    const bool read = readFileInPieces(path, [&](std::string_view piece) {
        if (!keeper) {
            // The first piece tells the encoding, as the byte-order mark stands at the start.
            utf16 = piece.substr(0, kUtf16LeMark.size()) == kUtf16LeMark;
            // A piece may end inside a unit or a surrogate pair, and utf8OfUtf16Le carries nothing
            // over from one call to the next.
            if (utf16) {
                return false;
            }
            // The mark is looked for in the first piece alone, so it has to lie there whole.
            ansi_ = piece.substr(0, kUtf8Mark.size()) != kUtf8Mark;
            if (!ansi_) {
                piece.remove_prefix(kUtf8Mark.size());
            }
            const ProfileFileText file{ansi_ ? FileEncoding::Ansi : FileEncoding::Utf8, {}, {}};
            keeper.emplace(inFileForm(onlySection, file), formOf(file));
        }
        return keeper->add(piece);
    });
    // Asked before the result of the read, since the callback itself broke that read off. The file
    // is then read again from the start, and the snapshot holds all its sections, not just the one
    // asked for.
    if (utf16) {
        *this = ProfileSnapshot(path);  // no text of its own before it is decoded whole
    } else if (read && keeper) {
        // Reached only after a complete read that delivered at least one piece; otherwise no
        // sections are set.
        sections_ = ProfileSections(keeper->take(),
                                    ansi_ ? ProfileTextForm::Windows1251 : ProfileTextForm::Utf8);
    }
}

std::optional<std::string> ProfileSnapshot::value(std::string_view section,
                                                  std::string_view key) const {
    // Only whether the file is ANSI counts for names and values.
    const ProfileFileText file{ansi_ ? FileEncoding::Ansi : FileEncoding::Utf8, {}, {}};
    // The search runs in the file's form: for an ANSI file both names are encoded to Windows-1251
    // first, and the value found is decoded on the way out.
    auto value = sections_.value(inFileForm(section, file), inFileForm(key, file));
    if (!value) {
        return value;
    }
    return valueOfFileForm(std::move(*value), file);
}

}  // namespace brassmill
