/*
 * Tells what a compile log line is and colours it in the editor just before it is painted.
 * logLineKind sorts a line by its text, with compilerMessage reading errors and warnings, and
 * logLineFormat gives the look. LogHighlighter watches the viewport's paint events and the
 * document's changes: an edit marks its blocks as unknown, and the next paint gives the visible
 * ones their look again. The block's user state links the two, so nothing else may use it in this
 * document.
 */
#include "ui/log_highlighter.h"

#include <QColor>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace brassmill {
namespace {

constexpr QStringView kCompilerLinePrefix = u"// ";

// A line's user state says whether its look is given; edits make it unknown again.
constexpr int kLookUnknown = -1;
constexpr int kLookGiven = 1;

// Matches "// 1 Error." and "// 12 Warnings." as whole lines; built once, on first use.
const QRegularExpression& countPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(^// \d+ (?:Errors?|Warnings?)\.$)"));
    return pattern;
}

}  // namespace

std::optional<CompilerMessage> compilerMessage(const QString& logLine) {
    // Cheap tests first: most log lines are neither messages nor counts.
    if (!logLine.startsWith(kCompilerLinePrefix) || !logLine.contains(u") : ")) {
        return std::nullopt;
    }
    const std::optional<CompilerMessageLine> line = parseCompilerMessage(logLine.toStdString());
    if (!line) {
        return std::nullopt;
    }
    CompilerMessage message;
    message.kind = logLineKindOf(line->kind);
    message.file = QString::fromStdString(line->file);
    message.firstLine = line->firstLine;
    message.lastLine = line->lastLine;
    message.text = QString::fromStdString(line->message);
    return message;
}

LogLineKind logLineKindOf(MessageKind kind) {
    return kind == MessageKind::Warning ? LogLineKind::Warning : LogLineKind::Error;
}

LogLineKind logLineKind(const QString& logLine) {
    if (!logLine.startsWith(kCompilerLinePrefix)) {
        return LogLineKind::Plain;
    }
    if (const auto message = compilerMessage(logLine)) {
        return message->kind;
    }
    // The cheap test for the full stop spares other lines the regular expression.
    if (logLine.endsWith(u'.') && countPattern().match(logLine).hasMatch()) {
        return LogLineKind::Count;
    }
    return LogLineKind::Plain;
}

QTextCharFormat logLineFormat(LogLineKind kind) {
    QTextCharFormat format;
    switch (kind) {
        case LogLineKind::Plain:
            break;
        case LogLineKind::Error:
            format.setForeground(QColor(192, 0, 0));
            break;
        case LogLineKind::Warning:
            format.setForeground(QColor(150, 90, 0));
            break;
        case LogLineKind::Count:
            format.setFontWeight(QFont::Bold);
            break;
    }
    return format;
}

// Once the separators agree, the paths must match exactly, letter case included; an empty file
// matches nothing.
bool isMessageAbout(const CompilerMessage& message, const QString& file) {
    return !file.isEmpty() &&
           QDir::fromNativeSeparators(message.file) == QDir::fromNativeSeparators(file);
}

// The formats stand in the order of LogLineKind, whose values index the array, so a new kind needs
// its place in both.
LogHighlighter::LogHighlighter(QPlainTextEdit& memo)
    : QObject(&memo),
      memo_(memo),
      formats_{logLineFormat(LogLineKind::Plain), logLineFormat(LogLineKind::Error),
               logLineFormat(LogLineKind::Warning), logLineFormat(LogLineKind::Count)} {
    memo_.viewport()->installEventFilter(this);
    connect(memo_.document(), &QTextDocument::contentsChange, this,
            [this](int position, int /*charsRemoved*/, int charsAdded) {
                forgetLooks(position, charsAdded);
            });
}

// The filter sees the paint before the viewport does and then passes it on, so the look is ready
// for this same paint.
bool LogHighlighter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == memo_.viewport()) {
        giveVisibleLinesTheirLook();
    }
    return QObject::eventFilter(watched, event);
}

// With nothing added, only the block at the position is marked, which covers a deletion that joins
// two lines.
void LogHighlighter::forgetLooks(int position, int charsAdded) {
    const QTextDocument& document = *memo_.document();
    const QTextBlock last = document.findBlock(position + charsAdded);
    for (QTextBlock block = document.findBlock(position); block.isValid(); block = block.next()) {
        block.setUserState(kLookUnknown);
        if (block == last) {
            break;
        }
    }
}

void LogHighlighter::giveVisibleLinesTheirLook() {
    const QRect area = memo_.viewport()->rect();
    const QTextBlock first = memo_.cursorForPosition(area.topLeft()).block();
    const QTextBlock last = memo_.cursorForPosition(area.bottomLeft()).block();
    int changedFrom = -1;
    int changedTo = -1;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // A new block's state is -1, the same as kLookUnknown, so it is handled like an edited
        // one.
        if (block.userState() != kLookGiven) {
            const LogLineKind kind = logLineKind(block.text());
            QList<QTextLayout::FormatRange> ranges;
            if (kind != LogLineKind::Plain) {
                // length() counts the block separator too: a line of 9 characters has length 10
                // and gets a range of 9.
                ranges.append({0, block.length() - 1, formats_[static_cast<int>(kind)]});
            }
            // A plain line without formats needs no new layout, while a line that is no longer a
            // message loses its old look here.
            if (ranges != block.layout()->formats()) {
                block.layout()->setFormats(ranges);
                if (changedFrom < 0) {
                    changedFrom = block.position();
                }
                changedTo = block.position() + block.length();
            }
            block.setUserState(kLookGiven);
        }
        if (block == last) {
            break;
        }
    }
    // The lines are laid out anew with their look as they are painted: bold is wider.
    if (changedFrom >= 0) {
        // One span runs from the first changed block to the last: blocks at 0 with length 20 and
        // at 50 with length 10 mark 60 characters from 0.
        memo_.document()->markContentsDirty(changedFrom, changedTo - changedFrom);
    }
}

}  // namespace brassmill
