#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/explain/explain_message.h"
#include "compile/files/picked_source.h"
#include "compile/files/program_folder.h"
#include "ui/log_highlighter.h"

// From a compiler message in the log to the file and lines it is about, as the user knows them.
namespace brassmill {

// Where a compiler message leads.
struct SourcePlace {
    QString file;       // full path, in the platform's separators
    int firstLine = 0;  // 1-based; lastLine >= firstLine
    int lastLine = 0;
    LogLineKind kind = LogLineKind::Error;  // Error or Warning
    QString message;                        // "error 017: undefined symbol ..."
    // The message explained in a language (index into kLanguageNames); empty when it has no
    // explanation.
    std::function<QString(std::size_t language)> explanation;
};

// What the file names in one compile's messages stand for. The compiler names a file by the path
// it was given: the source copy in the program folder, or an include folder and the name the
// source wrote. It prints that path in its code page's bytes (the ANSI code page on Windows,
// where a path that code page cannot spell was given in its short form), and the log decodes
// the whole line as UTF-8, or as Windows-1251 when the line is not UTF-8. So each path the
// compile gave is kept in every form a log line can show it in, beside the path the user knows:
// the copy stands for the file the user picked, an include folder for itself in its long form.
class MessageSources {
public:
    // No compile behind the log: names stand for themselves.
    MessageSources() = default;
    // The sources of the compile of the picked source; taken once the source copy is in the
    // program folder (its short form exists only then).
    MessageSources(const ProgramFolder& programFolder, const PickedSource& source);

    // The file the user knows for a file name in a message of the log. A relative name is the
    // compiler's, whose current directory is the program folder.
    QString userFile(const QString& loggedName) const;

    // Where a log line leads: nothing for a line that is no error or warning of the compiler, or
    // whose message names no line.
    std::optional<SourcePlace> placeOf(const QString& logLine) const;

    // The explanation of the message on a log line in a language (index into kLanguageNames);
    // empty for a line that is no message of the compiler, or a message that has none.
    QString explanationOf(const QString& logLine, std::size_t language) const;

    // What the author's own files add to the explanations from now on; none at first. It is
    // given the file a message names as the user knows it.
    void setContextExplainer(ContextExplainer context) { context_ = std::move(context); }

private:
    // The message on a log line, its file named as the user knows it.
    std::optional<CompilerMessageLine> userMessage(const QString& logLine) const;

    struct Spelling {
        QStringList logged;  // the forms a log line shows the path in, '/' for separators
        QString known;
    };

    QString programFolder_;
    std::optional<Spelling> copy_;
    std::vector<Spelling> folders_;  // longest logged form first
    ContextExplainer context_;
};

}  // namespace brassmill
