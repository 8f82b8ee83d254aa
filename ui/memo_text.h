#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "compile/compile_log.h"

class QPlainTextEdit;

// The lines and text of a multi-line editor as a memo has them: lines end with CR LF in the
// files, and a line break at the very end does not start another line.
namespace brassmill {

// The editor's lines; none for an empty editor. A final empty line after a line break is not a
// line. No-break spaces and other characters stay as they are.
QStringList memoLines(const QPlainTextEdit& memo);

// The editor's whole text as typed, with CR LF between lines and nothing added at the end.
QString memoTextWithCrLf(const QPlainTextEdit& memo);

// The text that shows the lines in an editor, each line followed by a line break.
QString textOfLines(const QStringList& lines);

std::vector<std::string> utf8Lines(const QStringList& lines);

// The compile log written straight into a multi-line editor, one line per entry.
class MemoCompileLog final : public CompileLog {
public:
    explicit MemoCompileLog(QPlainTextEdit& memo);

    void clear() override;

protected:
    void appendLine(std::string_view line) override;

private:
    QPlainTextEdit& memo_;
    // An empty first line leaves the editor looking empty, so the count says where lines begin.
    qsizetype lineCount_;
};

}  // namespace brassmill
