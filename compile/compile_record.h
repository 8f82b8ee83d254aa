#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// compile.dat in the program folder: one Age (a file-modification stamp) per plugin file name,
// and beside it a Digest of the content that plugin was compiled from.
namespace brassmill {

// The Age text as a 32-bit integer: leading blanks, an optional sign, then decimal digits within
// the 32-bit range, or hexadecimal digits behind "$", "x", "X", "0x" or "0X" taken as a 32-bit
// pattern; nothing may follow the digits. Anything else, the empty text included, gives -1.
std::int32_t parseAge(std::string_view text);

// The Age recorded for the plugin, or -1 when there is none or it is no integer. Never fails.
std::int32_t GetAgeFromDat(const std::string& programFolder, std::string_view pluginFileName);

// Records the Age for the plugin and has the file written to disk at once; concurrent stores by
// other processes wait for each other. Throws UserError "Unable to write to <path>. <reason>"
// when it cannot be written.
void SetAgeToDat(const std::string& programFolder, std::string_view pluginFileName,
                 std::int32_t age);

// The Digest recorded for the plugin, or nothing when there is none (a record written before
// digests were kept, which is judged by its Age alone). Never fails.
std::optional<std::string> GetDigestFromDat(const std::string& programFolder,
                                            std::string_view pluginFileName);

// Records a compile: the Age and the Digest of the plugin, and has the file written to disk.
// All the writes of one compile go through here. Throws as SetAgeToDat does.
void storeCompileRecord(const std::string& programFolder, std::string_view pluginFileName,
                        std::int32_t age, std::string_view digest);

}  // namespace brassmill
