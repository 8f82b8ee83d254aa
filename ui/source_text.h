#pragma once

#include <QColor>
#include <QPlainTextEdit>

// A read-only source text with its line numbers in a margin on the left, and marked lines.
namespace brassmill {

class SourceText : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SourceText(QWidget* parent = nullptr);

    // Replaces the text with a file's lines, split where the compiler counts lines: at each LF,
    // a CR before it dropped. A lone CR, which starts no line for the compiler, shows as a blank
    // so the numbers stay the compiler's.
    void setSourceLines(const QString& fileText);

    // Marks the lines first to last (1-based) in the colour, lines past the end left out, puts
    // the cursor at the start of the first and scrolls it to the middle of the view (to the end
    // when the first is past the end).
    void markLines(int first, int last, const QColor& colour);

    // The 1-based numbers of the marked lines, in order; for the tests.
    QList<int> markedLines() const;

    // The width of the line-number margin, in pixels.
    int numberMarginWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LineNumberMargin;
    void paintNumbers(QWidget& margin, const QRect& area);

    QWidget* margin_;
};

}  // namespace brassmill
