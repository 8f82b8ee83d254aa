#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "compile/files/program_folder.h"
#include "compile/run/compile_log.h"
#include "compile/run/compile_request.h"

// What the main window's compile buttons do, without the window: the window handlers read their
// controls, call these, and write the results back.
namespace brassmill {

// The compile preparation: clears the log, writes the request's banner, checks for the compiler
// in the program folder (logging "// Could not find amxxpc.exe" and answering CompilerMissing
// when it is missing), creates "compiled" when missing, runs one compile (CompilePlugin) and
// records the source's stamp and digest and the plugin file's digest when the compiler ended
// with status 0 and wrote a new plugin. The request's control can end the compiler, and also a
// wait for the record file's lock, in which case "// Compile cancelled." is logged and nothing
// is recorded; its notice hears of such a wait once it has lasted about a second. A record that
// cannot be stored is the result's recordError; a copy that cannot be made is thrown as
// CompilePlugin throws it.
CompileResult runCompilePreparation(const CompileRequest& request, CompileLog& log);

// Saves the log to "logs.txt" in the current directory, replacing any older one whole, written
// as its lines come. Throws UserError as writeFileWhole does.
void saveCompileLog(const LogLines& log);

// What every compile command does once its compile has run: saves the log when `saveLog` (by
// `save`, which throws UserError as saveCompileLog does), and only then tells of a record that
// could not be stored, so a record failure never keeps the log from being saved. The answer is
// the one message to report, if any: the save's failure, the record's, or, when both failed,
// the save's text, a line break and the record's. Nothing is done when the log is not ready.
std::optional<std::string> finishCompile(const CompileResult& result, bool saveLog,
                                         const std::function<void()>& save);

// The default plugin name for pasted source, used when the plugin-name editor is empty.
inline constexpr std::string_view kDefaultPluginName = "Brassmill";

// The plugin name pasted source is compiled as: the name typed, or "Brassmill" when that is
// empty (the window shows it in the plugin-name editor).
std::string pastedPluginName(std::string_view typedName);

// Writes pasted source to the program folder as pastedPluginName(typedName) with ".sma" (not
// added twice) and returns the text for the file-name editor: that path in double quotes. A name
// that would leave the program folder (holding '/', '\\' or ':', or "." or "..") is refused with
// "Cannot create file ..." and nothing is written. The source is stored in Windows-1251, or
// unchanged when it does not fit.
std::string writePastedSource(const ProgramFolder& programFolder, std::string_view typedName,
                              std::string_view sourceText);

}  // namespace brassmill
