#pragma once

#include <string>
#include <string_view>

#include "compile/files/program_folder.h"

namespace brassmill {

// The source extension of plugins.
inline constexpr std::string_view kSourceExtension = ".sma";

// True when the name ends with ".sma", letter case aside.
bool hasSourceExtension(std::string_view name);

// The file-name part of the editor text: behind its last '/', '\\' or ':', less one closing
// double quote.
std::string pluginFileName(std::string_view editorText);

// The source the file-name editor's text names, read once, as ProgramFolder is: what a compile
// copies, under which name, and which folder the compiler is also to search. Whether a file
// stands there is looked at when it is made, so build it as the compile starts.
class PickedSource {
public:
    PickedSource(const ProgramFolder& programFolder, std::string_view editorText);

    // The editor text without the double quotes that enclose a path holding blanks: the file as
    // the copy step reads it, relative to the current directory.
    const std::string& path() const { return path_; }
    // pluginFileName of the editor text: the source copy's name in the program folder.
    const std::string& pluginFileName() const { return pluginFileName_; }
    // The full path of the picked file; empty when no such file stands there or it is the
    // program folder's own copy. The compiler is given the copy, so its messages name the copy
    // for this file.
    const std::string& file() const { return file_; }
    // The folder of file(), ending with the delimiter; empty when that is empty (the copy's own
    // folder the compiler searches anyway).
    const std::string& folder() const { return folder_; }
    // True when the path names the program folder's own copy (pasted source, or the copy picked
    // itself): there is nothing to copy.
    bool isProgramCopy() const { return programCopy_; }

private:
    std::string path_;
    std::string pluginFileName_;
    std::string file_;
    std::string folder_;
    bool programCopy_ = false;
};

}  // namespace brassmill
