#include "ui/memo_text.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>

#include "compile/text/windows_1251.h"

namespace brassmill {
namespace {

// toPlainText() would turn no-break spaces into blanks; the raw text keeps every character and
// separates blocks (and Shift+Enter breaks) with these two.
QStringList rawLines(const QPlainTextEdit& memo) {
    QString text = memo.document()->toRawText();
    text.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    return text.split(QChar::ParagraphSeparator);
}

// Hands each of the editor's lines (as memoLines has them) to `visit`, block by block, until it
// returns false; false then.
bool forEachMemoLine(const QPlainTextEdit& memo, const std::function<bool(QStringView)>& visit) {
    const QTextDocument& document = *memo.document();
    const QTextBlock last = document.lastBlock();
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        // A Shift+Enter break stays inside its block; it ends a line too.
        const QString text = block.text();
        QStringView rest = text;
        for (;;) {
            const qsizetype end = rest.indexOf(QChar::LineSeparator);
            const QStringView line = end < 0 ? rest : rest.left(end);
            // A final empty line after a line break is not a line.
            const bool closing = block == last && end < 0 && line.isEmpty();
            if (!closing && !visit(line)) {
                return false;
            }
            if (end < 0) {
                break;
            }
            rest = rest.mid(end + 1);
        }
    }
    return true;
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
    QStringList lines;
    forEachMemoLine(memo, [&lines](QStringView line) {
        lines.append(line.toString());
        return true;
    });
    return lines;
}

LogLines memoLogLines(const QPlainTextEdit& memo) {
    const auto forEach = [&memo](const LogLineVisitor& visit) {
        return forEachMemoLine(memo, [&visit](QStringView line) {
            const QByteArray utf8 = line.toUtf8();
            return visit(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        });
    };
    bool fits = true;
    forEach([&fits](std::string_view line) {
        fits = fitsWindows1251(line);
        return fits;
    });
    return {forEach, fits};
}

QString memoLogText(const QPlainTextEdit& memo) {
    QString text;
    forEachMemoLine(memo, [&text](QStringView line) {
        text += line;
        text += u'\n';
        return true;
    });
    return text;
}

QString memoTextWithCrLf(const QPlainTextEdit& memo) {
    return rawLines(memo).join(QStringLiteral("\r\n"));
}

MemoCompileLog::MemoCompileLog(QPlainTextEdit& memo) : memo_(memo), lineCount_(0) {
    forEachMemoLine(memo, [this](QStringView) {
        ++lineCount_;
        return true;
    });
}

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
