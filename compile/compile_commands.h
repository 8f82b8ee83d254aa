#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/files/program_folder.h"
#include "compile/run/compile_log.h"
#include "compile/run/compile_run.h"

// What the main window's compile buttons do, without the window: the window handlers read their
// controls, call these, and write the results back.
namespace brassmill {

enum class Banner {
    Long,   // the compile buttons
    Short,  // the unseen keyboard button
};

// What a compile command leaves for its caller.
struct CompilePreparation {
    // The compile ran, so the log is to be shown and saved.
    bool logReady = false;
    // Why the compile's record could not be stored ("Unable to write to ..."): reported only
    // after the log has been shown and saved, so a record failure never hides the compiler's
    // messages.
    std::optional<std::string> recordError;
};

// Told, on the compiling thread, why a compile has been waiting for about a second.
using WaitNotice = std::function<void(const std::string& why)>;

// The compile preparation: clears the log, writes the banner, checks for the compiler in the
// program folder (logging "// Could not find amxxpc.exe" and stopping when it is missing),
// creates "compiled" when missing, runs one compile and records the source's stamp and digest
// and the plugin file's digest when the compiler ended with status 0 and wrote a new plugin.
// `control` can end the compiler from outside, and also a wait for the record file's lock, in
// which case "// Compile cancelled." is logged and nothing is recorded; `notice` hears of such a
// wait once it has lasted about a second. `run`, when given, receives how the compile went (left
// as it is when the compiler is missing). `records`, when given, is the record file as a batch of
// compiles sees it; else compile.dat is read.
CompilePreparation runCompilePreparation(const ProgramFolder& programFolder, Banner banner,
                                         std::string_view editorText, CompileLog& log,
                                         RunControl* control = nullptr,
                                         CompileResult* run = nullptr,
                                         const WaitNotice& notice = {},
                                         CompileRecords* records = nullptr);

// Saves the log to "logs.txt" in the current directory, replacing any older one whole.
// Throws UserError as writeFileWhole does.
void saveCompileLog(const std::vector<std::string>& lines);
// The same for a log too long for a second copy: written as its lines come.
void saveCompileLog(const LogLines& lines, bool fitsWindows1251);
void saveCompileLog(const PackedLog& log);

// What every compile command does once its compile has run: saves the log when `saveLog` (by
// `save`, which throws UserError as saveCompileLog does), and only then tells of a record that
// could not be stored, so a record failure never keeps the log from being saved. The answer is
// the one message to report, if any: the save's failure, the record's, or, when both failed,
// the save's text, a line break and the record's. Nothing is done when the log is not ready.
std::optional<std::string> finishCompile(const CompilePreparation& preparation, bool saveLog,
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
