/*
 * Shows a file's text line by line, so that a block's number plus one is its source line number.
 * Setting the text changes the block count, which resizes the strip kept free left of the
 * viewport; a child widget fills that strip and hands its painting back to the text, which alone
 * knows where its blocks lie. Scrolling and repainting of the text are passed on to that child.
 * Marks are kept as extra selections, so they refer to the text set before them.
 */
#include "ui/source_text.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

namespace brassmill {

// The margin left of the text, where the line numbers are drawn.
class LineNumberMargin final : public QWidget {
public:
    // The text is also the Qt parent, which deletes the margin along with itself.
    explicit LineNumberMargin(SourceText& text) : QWidget(&text), text_(text) {}

protected:
    void paintEvent(QPaintEvent* event) override { text_.paintNumbers(*this, event->rect()); }

private:
    SourceText& text_;
};

namespace {

constexpr int kMarginPadding = 6;

}  // namespace

SourceText::SourceText(QWidget* parent)
    : QPlainTextEdit(parent), margin_(new LineNumberMargin(*this)) {
    setReadOnly(true);
    // Read-only, but the keys and the mouse still move through the text and select it.
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    setFont(font);
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(numberMarginWidth(), 0, 0, 0); });
    // A scroll shifts the numbers already painted by dy, so just the uncovered strip needs
    // painting; otherwise the strip beside the changed text is repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& area, int dy) {
        if (dy != 0) {
            margin_->scroll(0, dy);
        } else {
            margin_->update(0, area.y(), margin_->width(), area.height());
        }
    });
    // The signal comes only when the count changes, so the empty text needs its margin set here.
    setViewportMargins(numberMarginWidth(), 0, 0, 0);
}

void SourceText::setSourceLines(const QString& fileText) {
    QStringList lines = fileText.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        // Qt's text would break a line at these too.
        for (QChar& c : line) {
            if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
                c = u' ';
            }
        }
    }
    setPlainText(lines.join(u'\n'));
}

void SourceText::markLines(int first, int last, const QColor& colour) {
    QList<QTextEdit::ExtraSelection> marks;
    // In a text of 10 lines, 8 to 12 marks 8, 9 and 10. A first line past the end marks nothing
    // and clears the earlier marks.
    const int lastThere = std::min(last, blockCount());
    for (int line = std::max(first, 1); line <= lastThere; ++line) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(colour);
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.cursor = QTextCursor(document()->findBlockByNumber(line - 1));
        marks.append(mark);
    }
    setExtraSelections(marks);
    QTextCursor cursor(document());
    if (first <= blockCount()) {
        cursor.setPosition(document()->findBlockByNumber(std::max(first, 1) - 1).position());
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    setTextCursor(cursor);
    centerCursor();
}

QList<int> SourceText::markedLines() const {
    QList<int> lines;
    for (const QTextEdit::ExtraSelection& mark : extraSelections()) {
        lines.append(mark.cursor.blockNumber() + 1);
    }
    return lines;
}

int SourceText::numberMarginWidth() const {
    // Room for at least three digits, so the width stays the same up to 999 lines and grows at
    // 1000.
    const int digits = static_cast<int>(QString::number(std::max(1, blockCount())).size());
    return fontMetrics().horizontalAdvance(u'9') * std::max(digits, 3) + 2 * kMarginPadding;
}

void SourceText::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    margin_->setGeometry(area.left(), area.top(), numberMarginWidth(), area.height());
}

void SourceText::paintNumbers(QWidget& margin, const QRect& area) {
    QPainter painter(&margin);
    painter.fillRect(area, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(font());
    const int textWidth = margin.width() - kMarginPadding;
    QTextBlock block = firstVisibleBlock();
    // Block geometry is in document coordinates; contentOffset turns it into viewport ones, which
    // the margin shares vertically.
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid() && top <= area.bottom()) {
        const qreal height = blockBoundingRect(block).height();
        // Blocks above the area to repaint are passed over, but their height still counts towards
        // the next top.
        if (block.isVisible() && top + height >= area.top()) {
            painter.drawText(QRectF(0, top, textWidth, fontMetrics().height()),
                             Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(block.blockNumber() + 1));
        }
        top += height;
        block = block.next();
    }
}

}  // namespace brassmill
