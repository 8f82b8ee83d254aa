#include <string>
#include <utility>
#include <vector>

#include "compile/platform/file_services.h"
#include "compile/platform/profile_file.h"
#include "compile/platform/profile_file_encoding.h"

// The file is read whole and its text handed to the text engine; the file's encoding is undone
// on the way in and redone on the way out, so a store changes no byte but those of its entries.
namespace brassmill {

std::optional<ProfileStoreFailure> storeProfileEntries(const std::string& path,
                                                       std::string_view section,
                                                       std::initializer_list<ProfileEntry> entries,
                                                       const LockWaiting& waiting) {
    if (auto refused = refusedEntries(section, entries)) {
        return refused;
    }
    const FileLock lock(path, waiting);
    if (lock.stopped()) {
        return ProfileStoreFailure{{}, true};
    }
    FileContent content = readWholeFile(path);
    if (content.status == FileContent::Status::Failed) {
        // Something that stands there but cannot be read must not be overwritten.
        return ProfileStoreFailure{content.reason};
    }
    const ProfileFileText file = decodeProfileFile(std::move(content.bytes));
    // The names and values in the file's own form, alive while the engine looks at them.
    const std::string fileSection = inFileForm(section, file);
    std::vector<std::string> fileTexts;
    fileTexts.reserve(entries.size() * 2);
    std::vector<ProfileEntry> fileEntries;
    for (const ProfileEntry& entry : entries) {
        fileTexts.push_back(inFileForm(entry.key, file));
        fileTexts.push_back(inFileForm(entry.value, file));
        fileEntries.push_back({fileTexts[fileTexts.size() - 2], fileTexts.back()});
    }
    const auto text = withProfileEntries(file.text, fileSection, fileEntries, formOf(file));
    if (!text) {
        return ProfileStoreFailure{"A name or value would break the file's lines"};
    }
    // Not flushed to the disk: a record lost in a power failure costs one compile, and cannot
    // make a plugin pass for compiled, as the plugin file itself is compared with the record.
    if (const auto failure =
            replaceFileWhole(path, encodeProfileFile(file, *text), Durability::Cached)) {
        return ProfileStoreFailure{failure->reason};
    }
    return std::nullopt;
}

}  // namespace brassmill
