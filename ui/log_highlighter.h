#pragma once

#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <optional>

#include "compile/explain/compiler_message.h"

class QPlainTextEdit;

// How compile log lines look in the report: the compiler's errors in red, its warnings in dark
// amber, its error and warning counts in bold. Only the look changes; the text stays as it is.
namespace brassmill {

enum class LogLineKind {
    Plain,
    Error,    // "error" or "fatal error"
    Warning,  // "warning"
    Count,    // "1 Error.", "N Errors.", "1 Warning.", "N Warnings."
};

// An error or warning of the compiler as the log holds it, behind "// ":
// FILE(LINE) : error NNN: TEXT, or FILE(FIRST -- LAST) : ... for a statement over several lines.
struct CompilerMessage {
    LogLineKind kind = LogLineKind::Plain;  // Error or Warning
    QString file;
    int firstLine = 0;  // 1-based source lines, 0 when the compiler names none
    int lastLine = 0;
    QString text;  // what follows "FILE(LINE) : ": "error 017: undefined symbol ..."
};

// The error or warning on a log line, as the core reads it (compile/explain/compiler_message.h);
// nothing for any other line.
std::optional<CompilerMessage> compilerMessage(const QString& logLine);

// The look a message of the kind gets: fatal errors look as errors do.
LogLineKind logLineKindOf(MessageKind kind);

// What a log line is; only lines behind "// " come from the compiler.
LogLineKind logLineKind(const QString& logLine);

// The look of a line of that kind; Plain is the empty format (the editor's own).
QTextCharFormat logLineFormat(LogLineKind kind);

// True when the message is about this file: the compiler names the source by the path it was
// given, so only the separators may differ.
bool isMessageAbout(const CompilerMessage& message, const QString& file);

// Gives the lines of a log editor the look of their kind. Only the lines about to be painted get
// it, so a log of any length shows as fast as plain text; an edited line gets it anew.
class LogHighlighter final : public QObject {
public:
    // Belongs to the editor from then on.
    explicit LogHighlighter(QPlainTextEdit& memo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forgetLooks(int position, int charsAdded);
    void giveVisibleLinesTheirLook();

    QPlainTextEdit& memo_;
    QTextCharFormat formats_[4];
};

}  // namespace brassmill
