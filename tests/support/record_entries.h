#pragma once

// compile.dat, and profile files like it, looked at one entry at a time, as the tests and the
// benchmarks check what a compile stored. The program itself reads the file once per command
// (CompileRecords) and stores whole records (storeCompileRecord).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "compile/files/compile_record.h"
#include "compile/files/program_folder.h"
#include "compile/platform/profile_file.h"

namespace brassmill {

// The value of `key` in `section` as a fresh read of the file gives it; nothing when the file,
// the section or the entry is missing.
inline std::optional<std::string> readProfileString(const std::string& path,
                                                    std::string_view section,
                                                    std::string_view key) {
    return ProfileSnapshot(path).value(section, key);
}

// The Age recorded for the plugin as a compile finds it: -1 when there is none or it is no
// integer.
inline std::int32_t GetAgeFromDat(const ProgramFolder& programFolder,
                                  std::string_view pluginFileName) {
    return CompileRecords(programFolder).find(pluginFileName).age;
}

// The Digest recorded for the plugin as a compile finds it; nothing when there is none.
inline std::optional<std::string> GetDigestFromDat(const ProgramFolder& programFolder,
                                                   std::string_view pluginFileName) {
    return CompileRecords(programFolder).find(pluginFileName).digest;
}

// Stores a record of the Age alone (empty Digest and Plugin), through the program's own store,
// so it fails as a compile's store does; the store's answer.
inline RecordStore SetAgeToDat(const ProgramFolder& programFolder, std::string_view pluginFileName,
                               std::int32_t age) {
    return storeCompileRecord(programFolder, pluginFileName, CompileRecord{age, {}, {}});
}

}  // namespace brassmill
