#pragma once

// The encodings a profile file may be in, undone on the way in and redone on the way out, so a
// store changes no byte but those of its entries. For the platform files of profile_file.h.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "compile/platform/profile_file.h"
#include "compile/text/profile_text.h"

namespace brassmill {

enum class FileEncoding { Ansi, Utf8, Utf16Le };

// The text of a file as the engine reads it, and what it takes to write it back.
struct ProfileFileText {
    FileEncoding encoding = FileEncoding::Ansi;
    std::string text;
    std::string oddByte;  // a UTF-16 file cut within its last character keeps that byte
};

// The byte-order marks the system's profile service knows; any other file is ANSI text. The bytes
// are taken over where they are the text already, as a large file's copy costs its every page.
ProfileFileText decodeProfileFile(std::string bytes);

// The file's bytes for the text, in the encoding it was read in.
std::string encodeProfileFile(const ProfileFileText& file, std::string_view text);

// How the engine is to compare the letters of the file's text.
ProfileTextForm formOf(const ProfileFileText& file);

// A name as the file holds it: Windows-1251 in an ANSI file (unchanged where it does not fit,
// so nothing is lost), UTF-8 in a Unicode one. Bytes that are no UTF-8 (a Linux file name can
// hold any) are taken for the Windows-1251 text they most likely are, so they read back alike.
std::string inFileForm(std::string_view text, const ProfileFileText& file);

// A value the file holds, as UTF-8.
std::string valueOfFileForm(std::string value, const ProfileFileText& file);

// Why the entries cannot be stored in the section, checked before the file is touched; nothing
// when they can.
std::optional<ProfileStoreFailure> refusedEntries(std::string_view section,
                                                  std::initializer_list<ProfileEntry> entries);

}  // namespace brassmill
