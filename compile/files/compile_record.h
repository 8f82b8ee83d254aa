#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "compile/files/program_folder.h"
#include "compile/platform/file_services.h"
#include "compile/platform/profile_file.h"

// compile.dat in the program folder: one Age (a file-modification stamp) per plugin file name,
// and beside it a Digest of the content that plugin was compiled from and a Plugin, the digest
// of the plugin file that compile wrote.
namespace brassmill {

// The Age text as a 32-bit integer: leading blanks, an optional sign, then decimal digits within
// the 32-bit range, or hexadecimal digits behind "$", "x", "X", "0x" or "0X" taken as a 32-bit
// pattern; nothing may follow the digits. Anything else, the empty text included, gives -1.
std::int32_t parseAge(std::string_view text);

// What compile.dat holds for one plugin. A record written before digests were kept has no
// Digest, and is judged by its Age alone.
struct CompileRecord {
    std::int32_t age = -1;              // the source copy's stamp (Age); -1 for none or no integer
    std::optional<std::string> digest;  // of the source and its include files (Digest)
    std::optional<std::string> plugin;  // of the plugin file the compile wrote (Plugin)
};

// How a store of a record ended: stored, or not, and why.
struct RecordStore {
    bool stopped = false;  // the wait for the file's lock was given up
    // Why the file could not be written: "Unable to write to <path>. <reason>".
    std::optional<std::string> error;

    bool stored() const { return !stopped && !error; }
};

// Records a compile: its Age, Digest and Plugin in the plugin's section, and has the file
// written to disk at once; concurrent stores by other processes wait for each other. All the
// writes of one compile go through here. `waiting` may give up the wait for the file's lock: then
// nothing is stored.
RecordStore storeCompileRecord(const ProgramFolder& programFolder, std::string_view pluginFileName,
                               const CompileRecord& record, const LockWaiting& waiting = {});

// compile.dat as the compiles of one command see it: read once, however many plugins are looked
// up, and kept up to date with the records stored through it. A record another process stores
// meanwhile is not seen; that costs at most a compile, as the plugin file itself is always
// compared with the record. Lookups and stores may come from several threads at once.
class CompileRecords {
public:
    explicit CompileRecords(ProgramFolder programFolder);
    // For the lookups of one plugin: only its record is read, so one check costs about the same
    // however many records the file holds. Other plugins read as having none.
    CompileRecords(ProgramFolder programFolder, std::string_view onlyPlugin);

    CompileRecord find(std::string_view pluginFileName) const;

    // storeCompileRecord, and the record is what later lookups find.
    RecordStore store(std::string_view pluginFileName, const CompileRecord& record,
                      const LockWaiting& waiting = {});

private:
    ProgramFolder programFolder_;
    ProfileSnapshot file_;
    mutable std::mutex mutex_;
    std::map<std::u32string, CompileRecord> stored_;  // by plugin file name, letter case folded
};

}  // namespace brassmill
