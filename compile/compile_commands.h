#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compile/compile_log.h"

// What the main window's compile buttons do, without the window: the window handlers read their
// controls, call these, and write the results back.
namespace brassmill {

enum class Banner {
    Long,   // the compile buttons
    Short,  // the unseen keyboard button
};

// The compile preparation: clears the log, writes the banner, checks for the compiler in the
// program folder (logging "// Could not find amxxpc.exe" and stopping when it is missing),
// creates "compiled" when missing, runs one compile and records the source's stamp when the
// compiler wrote a new plugin. True when the compile ran, so the log is to be shown and saved.
bool runCompilePreparation(const std::string& programFolder, Banner banner,
                           std::string_view editorText, CompileLog& log);

// Saves the log to "logs.txt" in the current directory, replacing any older one whole.
// Throws UserError as writeFileWhole does.
void saveCompileLog(const std::vector<std::string>& lines);

// The default plugin name for pasted source, used when the plugin-name editor is empty.
inline constexpr std::string_view kDefaultPluginName = "Brassmill";

// Writes pasted source to the program folder as the plugin name with ".sma" (not added twice)
// and returns the text for the file-name editor: that path in double quotes. An empty name
// becomes "Brassmill" first (the caller shows it). A name that would leave the program folder
// (holding '/', '\\' or ':', or "." or "..") is refused with "Cannot create file ..." and
// nothing is written. The source is stored in Windows-1251, or unchanged when it does not fit.
std::string writePastedSource(const std::string& programFolder, std::string& pluginName,
                              std::string_view sourceText);

// The start of a compile command without its compile: clears the log, writes the banner, checks
// for the compiler in the program folder (logging "// Could not find amxxpc.exe" when it is
// missing) and creates "compiled" when missing. False when the compiler is missing.
bool startCompileLog(const std::string& programFolder, Banner banner, CompileLog& log);

}  // namespace brassmill
