#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compile/explain/context_explanation.h"
#include "compile/files/include_scan.h"

// Where the compiler looks for include files, as the explanations name it. The compiler's
// include rules themselves live in include_folders.h and include_scan.h; this is the one place
// the explanations ask them.
namespace brassmill {

// The folders whose include files a plugin can include with <name>, in the compiler's order,
// each once.
std::vector<std::string> includeFolders(const ExplainPlaces& places);

// The folders the compiler looks in for the directive's file, in its order, each once.
std::vector<std::string> foldersLookedIn(const IncludeDirective& directive,
                                         const std::string& includingFile,
                                         const ExplainPlaces& places);

// The folder to put a missing include file in: the last of the folders looked in that exists,
// which is the compiler's default include folder, searched for <name> and "name" alike; the
// program folder's include folder when none exists.
std::string folderToPutIn(const std::vector<std::string>& foldersLookedIn,
                          const ExplainPlaces& places);

// A file in one of the folders whose name is near the name an #include wrote.
struct NearFile {
    std::string name;
    std::string folder;
};

// Files whose names differ from the written name (its folder part left out) only in letter
// case, by ".inc", or by one or two letters, nearest first; at most `most`.
std::vector<NearFile> nearIncludeFiles(std::string_view written,
                                       const std::vector<std::string>& folders, std::size_t most);

}  // namespace brassmill
