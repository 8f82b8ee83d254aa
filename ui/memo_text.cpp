#include "ui/memo_text.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace brassmill {
namespace {

// toPlainText() would turn no-break spaces into blanks; the raw text keeps every character and
// separates blocks (and Shift+Enter breaks) with these two.
QStringList rawLines(const QPlainTextEdit& memo) {
    QString text = memo.document()->toRawText();
    text.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    return text.split(QChar::ParagraphSeparator);
}

// A text this long or shorter goes in at once: it takes no longer than a slice.
constexpr qsizetype kTextAtOnce = 64 * 1024;

}  // namespace

MemoFiller::MemoFiller(QPlainTextEdit& memo) : QObject(&memo), memo_(memo) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &MemoFiller::fillSlice);
}

void MemoFiller::setText(const QString& text) {
    if (filling()) {
        finish();
    }
    if (text.size() <= kTextAtOnce) {
        memo_.setPlainText(text);
        return;
    }
    // Empty, with the editor's state as setPlainText leaves it; then the text a slice at a time.
    memo_.setPlainText(QString());
    readOnly_ = memo_.isReadOnly();
    memo_.setReadOnly(true);
    memo_.document()->setUndoRedoEnabled(false);
    text_ = text;
    at_ = 0;
    timer_.start();
    fillSlice();  // the first lines show with the next paint
    // The editor's cursor stood where the text went in and moved on with it.
    memo_.moveCursor(QTextCursor::Start);
}

void MemoFiller::fillSlice() {
    QElapsedTimer slice;
    slice.start();
    do {
        qsizetype end = at_;
        for (int lines = 0; lines < kLinesPerEdit && end < text_.size(); ++lines) {
            const qsizetype lineEnd = text_.indexOf(u'\n', end);
            end = lineEnd < 0 ? text_.size() : lineEnd + 1;
        }
        QTextCursor cursor(memo_.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text_.mid(at_, end - at_));
        at_ = end;
    } while (at_ < text_.size() && !slice.hasExpired(kSliceMilliseconds));
    if (at_ >= text_.size()) {
        finish();
    }
}

void MemoFiller::finish() {
    timer_.stop();
    text_ = QString();
    memo_.document()->setUndoRedoEnabled(true);
    memo_.setReadOnly(readOnly_);
}

QStringList memoLines(const QPlainTextEdit& memo) {
    QStringList lines = rawLines(memo);
    if (lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QString memoTextWithCrLf(const QPlainTextEdit& memo) {
    return rawLines(memo).join(QStringLiteral("\r\n"));
}

QString textOfLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += u'\n';
    }
    return text;
}

std::vector<std::string> utf8Lines(const QStringList& lines) {
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines) {
        result.push_back(line.toStdString());
    }
    return result;
}

MemoCompileLog::MemoCompileLog(QPlainTextEdit& memo)
    : memo_(memo), lineCount_(memoLines(memo).size()) {}

void MemoCompileLog::clear() {
    memo_.clear();
    lineCount_ = 0;
}

void MemoCompileLog::appendLines(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return;
    }
    QString text;
    for (const std::string& line : lines) {
        if (lineCount_ > 0) {
            text += u'\n';  // a new block, as insertBlock() makes it
        }
        text += QString::fromUtf8(line);
        ++lineCount_;
    }
    QTextCursor cursor(memo_.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void MemoCompileLog::appendLine(std::string_view line) {
    QTextCursor cursor(memo_.document());
    cursor.movePosition(QTextCursor::End);
    if (lineCount_ > 0) {
        cursor.insertBlock();
    }
    cursor.insertText(QString::fromUtf8(line));
    ++lineCount_;
}

}  // namespace brassmill
