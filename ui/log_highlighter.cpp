#include "ui/log_highlighter.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QRegularExpression>

namespace brassmill {
namespace {

constexpr QStringView kCompilerLinePrefix = u"// ";

// The compiler's message shape: FILE(LINE) : KIND NNN: TEXT. The file is matched lazily, so the
// first "(digits) : kind" decides even when the text quotes something of that shape; a path may
// itself hold parentheses ("Program Files (x86)") as long as no digits alone stand in them.
const QRegularExpression& messagePattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^// (.*?)\((\d+)(?: -- (\d+))?\) : (fatal error|error|warning) \d+: )"));
    return pattern;
}

const QRegularExpression& countPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(^// \d+ (?:Errors?|Warnings?)\.$)"));
    return pattern;
}

int lineNumber(QStringView digits) {
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? number : 0;
}

}  // namespace

std::optional<CompilerMessage> compilerMessage(const QString& logLine) {
    // Cheap tests first: most log lines are neither messages nor counts.
    if (!logLine.startsWith(kCompilerLinePrefix) || !logLine.contains(u") : ")) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = messagePattern().match(logLine);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    CompilerMessage message;
    message.kind = match.capturedView(4) == u"warning" ? LogLineKind::Warning : LogLineKind::Error;
    message.file = match.captured(1);
    message.firstLine = lineNumber(match.capturedView(2));
    message.lastLine = match.hasCaptured(3) ? lineNumber(match.capturedView(3)) : message.firstLine;
    return message;
}

LogLineKind logLineKind(const QString& logLine) {
    if (!logLine.startsWith(kCompilerLinePrefix)) {
        return LogLineKind::Plain;
    }
    if (const auto message = compilerMessage(logLine)) {
        return message->kind;
    }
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

bool isMessageAbout(const CompilerMessage& message, const QString& file) {
    return !file.isEmpty() &&
           QDir::fromNativeSeparators(message.file) == QDir::fromNativeSeparators(file);
}

LogHighlighter::LogHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document),
      formats_{logLineFormat(LogLineKind::Plain), logLineFormat(LogLineKind::Error),
               logLineFormat(LogLineKind::Warning), logLineFormat(LogLineKind::Count)} {}

void LogHighlighter::highlightBlock(const QString& text) {
    const LogLineKind kind = logLineKind(text);
    if (kind != LogLineKind::Plain) {
        setFormat(0, static_cast<int>(text.size()), formats_[static_cast<int>(kind)]);
    }
}

}  // namespace brassmill
