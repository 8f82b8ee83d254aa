#include "compile/files/compile_record.h"

#include <cstdint>
#include <string>
#include <utility>

#include "compile/platform/profile_file.h"

namespace brassmill {
namespace {

constexpr std::string_view kAgeKey = "Age";
constexpr std::string_view kDigestKey = "Digest";
constexpr std::string_view kPluginKey = "Plugin";
// The record has always been read through a 2048-character buffer, so longer text is cut.
constexpr std::size_t kLongestAgeText = 2047;

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Everything the record holds for the plugin goes in one store, which other processes storing
// records wait for, so concurrent compiles lose none.
RecordStore storeRecord(const ProgramFolder& programFolder, std::string_view pluginFileName,
                        std::initializer_list<ProfileEntry> entries, const LockWaiting& waiting) {
    // Such a name would break the file's lines. Leaving it unrecorded costs only a compile
    // next time, while an error would stop a run over a file name Linux allows.
    if (breaksLine(pluginFileName)) {
        return {};
    }
    const std::string path = programFolder.recordFile();
    const auto failure = storeProfileEntries(path, pluginFileName, entries, waiting);
    if (failure && failure->stopped) {
        return {.stopped = true};
    }
    if (failure) {
        return {.error = "Unable to write to " + path + ". " + failure->reason};
    }
    return {};
}

std::int32_t ageOf(const std::optional<std::string>& text) {
    if (!text) {
        return -1;
    }
    return parseAge(std::string_view(*text).substr(0, kLongestAgeText));
}

}  // namespace

std::int32_t parseAge(std::string_view text) {
    constexpr std::int32_t kNoAge = -1;
    std::size_t at = 0;
    bool hexadecimal = false;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // "0x" at the very start stands for "$"; the "$" is a hexadecimal prefix below.
        hexadecimal = true;
        at = 2;
    } else {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
            ++at;
        }
    }
    bool negative = false;
    if (!hexadecimal && at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (!hexadecimal && at < text.size()) {
        if (text[at] == '$' || text[at] == 'x' || text[at] == 'X') {
            hexadecimal = true;
            at += 1;
        } else if (text[at] == '0' && at + 1 < text.size() &&
                   (text[at + 1] == 'x' || text[at + 1] == 'X')) {
            hexadecimal = true;
            at += 2;
        }
    }
    if (at == text.size()) {
        return kNoAge;
    }

    // Stops as soon as the value passes the largest the form can hold, so it never overflows.
    const std::uint64_t ceiling =
        hexadecimal ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    const int base = hexadecimal ? 16 : 10;
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const int digit = hexDigitValue(text[at]);
        if (digit < 0 || digit >= base) {
            return kNoAge;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > ceiling) {
            return kNoAge;
        }
    }
    // Hexadecimal digits are a 32-bit pattern (eight F's are -1) that the sign then negates.
    const std::uint32_t pattern = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
}

RecordStore storeCompileRecord(const ProgramFolder& programFolder, std::string_view pluginFileName,
                               const CompileRecord& record, const LockWaiting& waiting) {
    const std::string digest = record.digest.value_or("");
    const std::string plugin = record.plugin.value_or("");
    if (breaksLine(digest) || breaksLine(plugin)) {
        return {};  // as a name that would break the file's lines
    }
    const std::string ageText = std::to_string(record.age);
    return storeRecord(programFolder, pluginFileName,
                       {{kAgeKey, ageText}, {kDigestKey, digest}, {kPluginKey, plugin}}, waiting);
}

CompileRecords::CompileRecords(ProgramFolder programFolder)
    : programFolder_(std::move(programFolder)), file_(programFolder_.recordFile()) {}

CompileRecords::CompileRecords(ProgramFolder programFolder, std::string_view onlyPlugin)
    : programFolder_(std::move(programFolder)), file_(programFolder_.recordFile(), onlyPlugin) {}

CompileRecord CompileRecords::find(std::string_view pluginFileName) const {
    if (breaksLine(pluginFileName)) {
        return {};
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const auto stored = stored_.find(foldedName(pluginFileName)); stored != stored_.end()) {
            return stored->second;
        }
    }
    // The snapshot is never changed after it is made: no lock is needed to read it.
    return {ageOf(file_.value(pluginFileName, kAgeKey)), file_.value(pluginFileName, kDigestKey),
            file_.value(pluginFileName, kPluginKey)};
}

RecordStore CompileRecords::store(std::string_view pluginFileName, const CompileRecord& record,
                                  const LockWaiting& waiting) {
    RecordStore store = storeCompileRecord(programFolder_, pluginFileName, record, waiting);
    if (store.stored()) {
        const std::lock_guard<std::mutex> lock(mutex_);
        stored_[foldedName(pluginFileName)] = record;
    }
    return store;
}

}  // namespace brassmill
