#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <string>
#include <vector>

#include "compile/run/compile_log.h"

class QPlainTextEdit;

// The lines and text of a multi-line editor as a memo has them: lines end with CR LF in the
// files, and a line break at the very end does not start another line.
namespace brassmill {

// The editor's lines; none for an empty editor. A final empty line after a line break is not a
// line. No-break spaces and other characters stay as they are.
QStringList memoLines(const QPlainTextEdit& memo);

// The editor's lines as a log's (memoLines, in UTF-8), read from the editor as they are visited,
// so a long log is not copied on its way to a file; valid while the editor stays unchanged.
LogLines memoLogLines(const QPlainTextEdit& memo);

// The text that shows the editor's lines in another editor: each line followed by a line break.
QString memoLogText(const QPlainTextEdit& memo);

// The editor's whole text as typed, with CR LF between lines and nothing added at the end.
QString memoTextWithCrLf(const QPlainTextEdit& memo);

// A long text goes into an editor this many lines to an edit, and for at most this long before
// the window paints and reads its keys again.
inline constexpr int kLinesPerEdit = 1000;
inline constexpr qint64 kSliceMilliseconds = 15;

// Puts a text into an editor as QPlainTextEdit::setPlainText does, a long one a slice at a time
// from the event loop, so that the window goes on painting and answering while it goes in; until
// then the editor is read-only and keeps no undo history. A new text ends the one going in.
class MemoFiller final : public QObject {
public:
    // Belongs to the editor from then on.
    explicit MemoFiller(QPlainTextEdit& memo);

    void setText(const QString& text);
    // True while a text is still going in.
    bool filling() const { return timer_.isActive(); }

private:
    void fillSlice();
    void finish();

    QPlainTextEdit& memo_;
    QTimer timer_;
    QString text_;
    qsizetype at_ = 0;
    bool readOnly_ = false;
};

// The compile log written straight into a multi-line editor, one line per entry.
class MemoCompileLog final : public CompileLog {
public:
    explicit MemoCompileLog(QPlainTextEdit& memo);

    void clear() override;
    // Appends lines that are already log lines (CompileLog::oneLogLine's), all in one edit: a
    // long log goes in at a cost that grows with its length, where one edit per line grows with
    // its square.
    void appendLines(const std::vector<std::string>& lines);

protected:
    void appendLine(std::string_view line) override;

private:
    QPlainTextEdit& memo_;
    // An empty first line leaves the editor looking empty, so the count says where lines begin.
    qsizetype lineCount_;
};

}  // namespace brassmill
