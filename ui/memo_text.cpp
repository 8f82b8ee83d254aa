#include "ui/memo_text.h"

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

}  // namespace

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
