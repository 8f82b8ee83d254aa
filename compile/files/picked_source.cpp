/*
 * Turns the text of the file-name editor into the path to read, the name of the copy and, for a
 * file outside the program folder's own copy, its full path and folder. All of it is settled in
 * the constructor.
 */
#include "compile/files/picked_source.h"

#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"
#include "compile/text/ascii_case.h"

namespace brassmill {
namespace {

// The editor text without the double quotes that enclose a path holding blanks.
std::string_view withoutEnclosingQuotes(std::string_view text) {
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.back() == '"') {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

bool hasSourceExtension(std::string_view name) {
    if (name.size() < kSourceExtension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - kSourceExtension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        // Only the name's character is lowered, so kSourceExtension itself must stay in lower
        // case.
        if (lowerAscii(tail[i]) != kSourceExtension[i]) {
            return false;
        }
    }
    return true;
}

std::string pluginFileName(std::string_view editorText) {
    // The ':' covers a drive without a delimiter: "C:foo.sma" gives "foo.sma".
    const auto delimiter = editorText.find_last_of("/\\:");
    std::string_view name =
        delimiter == std::string_view::npos ? editorText : editorText.substr(delimiter + 1);
    if (!name.empty() && name.back() == '"') {
        name.remove_suffix(1);
    }
    return std::string(name);
}

// The initializer of programCopy_ reads path_ and pluginFileName_, so both must stay declared
// before it in the class.
PickedSource::PickedSource(const ProgramFolder& programFolder, std::string_view editorText)
    : path_(withoutEnclosingQuotes(editorText)),
      pluginFileName_(brassmill::pluginFileName(editorText)),
      programCopy_(sameFile(path_, programFolder.sourceCopy(pluginFileName_))) {
    if (!programCopy_ && fileExists(path_)) {
        file_ = absolutePath(path_);
        folder_ = folderOfPath(file_);
    }
}

}  // namespace brassmill
