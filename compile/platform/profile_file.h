#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "compile/platform/file_services.h"
#include "compile/text/profile_text.h"

// INI ("private profile") files as the system's profile service keeps them (the text rules are
// in profile_text.h). Names and values are UTF-8; a file that starts with a UTF-8 or UTF-16LE
// byte-order mark holds Unicode text, any other file text in the ANSI code page (Windows-1251).
namespace brassmill {

// Why a store did not happen.
struct ProfileStoreFailure {
    std::string reason;    // the system's own words, or why the entries cannot be stored
    bool stopped = false;  // a stop request gave up the wait for the lock; nothing else failed
};

// Sets each entry in `section`, creating the file, section and entries when missing, and has
// the file on disk before returning. The whole read-modify-write holds a lock that other
// processes storing to the same file wait for, so no store is lost; `waiting` may give the wait
// up. Everything else in the file keeps its meaning and its encoding; on POSIX it also stays byte
// for byte as it was, and the file is replaced whole, so a crash never leaves it half written (on
// Windows the system's profile service writes the file in its own form). Nothing when stored;
// else why it was not.
std::optional<ProfileStoreFailure> storeProfileEntries(const std::string& path,
                                                       std::string_view section,
                                                       std::initializer_list<ProfileEntry> entries,
                                                       const LockWaiting& waiting = {});

// A file read whole once, for many lookups, each as the system's profile service would give it
// from the file as it was then: the value of `key` in `section`, or nothing when the file, the
// section or the entry is missing. A missing or unreadable file, or one that is not an INI file at
// all, has no sections.
class ProfileSnapshot {
public:
    ProfileSnapshot() = default;
    explicit ProfileSnapshot(const std::string& path);
    // Only what lookups in the one section need, read piece by piece, so one lookup in a large
    // file costs little memory and time; every other section reads as missing.
    ProfileSnapshot(const std::string& path, std::string_view onlySection);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;

private:
    bool ansi_ = true;  // else Unicode text behind a byte-order mark
    ProfileSections sections_;
};

}  // namespace brassmill
