// The time the report window takes to show a compile log of 10,000 compiler lines, coloured:
// from the log's lines to the memo painted, beside a bare editor of the same size and font with
// and without the colours. It runs on Qt's offscreen platform unless a display or QT_QPA_PLATFORM
// is given (bench/startup_bench.sh shows how to start a private Xvfb).
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "ui/log_highlighter.h"
#include "ui/memo_text.h"
#include "ui/report_window.h"
#include "ui/window_pictures.h"

namespace {

constexpr int kCompilerLines = 10000;
constexpr int kRuns = 21;

// A log as a compile of a plugin with many problems leaves it: the compiler's lines behind "// ",
// a third of them errors, a third warnings, the rest other lines, and the counts at the end.
QStringList compileLog(int variant) {
    QStringList lines = {"***AMXXPC compile.exe***", "***by the AMX Mod X Dev Team***",
                         QString(46, u'_'), "Название плагина: big.sma", QString(46, u'_')};
    const QString source = QStringLiteral("C:\\Program Files (x86)\\Brassmill\\big.sma");
    for (int i = 1; i <= kCompilerLines; ++i) {
        switch (i % 3) {
            case 0:
                lines << QStringLiteral("// %1(%2) : error 017: undefined symbol \"value_%3\"")
                             .arg(source)
                             .arg(i)
                             .arg(variant);
                break;
            case 1:
                lines << QStringLiteral("// %1(%2 -- %3) : warning 217: loose indentation")
                             .arg(source)
                             .arg(i)
                             .arg(i + 1);
                break;
            default:
                lines << QStringLiteral("// Header size: %1 bytes").arg(i * 4 + variant);
                break;
        }
    }
    lines << QStringLiteral("// %1 Errors.").arg(kCompilerLines / 3)
          << QStringLiteral("// %1 Warnings.").arg(kCompilerLines / 3) << QString(43, u'_')
          << QStringLiteral("Время компиляции: 0 sec") << QString(43, u'_');
    return lines;
}

// Milliseconds from the log's lines to the editor painted, as the compile commands copy it.
template <typename SetText>
double showOnce(QPlainTextEdit& memo, const QStringList& log, SetText setText) {
    QElapsedTimer timer;
    timer.start();
    setText(brassmill::textOfLines(log));
    memo.viewport()->repaint();
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    double first;
    double median;
    double slowest;
};

template <typename SetText>
Figures measure(QPlainTextEdit& memo, SetText setText) {
    const QStringList logs[] = {compileLog(0), compileLog(1)};
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        times.push_back(showOnce(memo, logs[run % 2], setText));
    }
    const double first = times.front();
    std::sort(times.begin(), times.end());
    return {first, times[times.size() / 2], times.back()};
}

void print(const char* what, const Figures& figures) {
    std::printf("%-34s first %7.1f ms   median %7.1f ms   slowest %7.1f ms\n", what, figures.first,
                figures.median, figures.slowest);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    brassmill::registerResources();
    std::printf("Report of %d compiler lines, platform %s, %d runs\n", kCompilerLines,
                qPrintable(QGuiApplication::platformName()), kRuns);

    brassmill::TForm2 report;
    report.showReport();
    QCoreApplication::processEvents();
    auto* reportMemo = report.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    const Figures coloured = measure(*reportMemo, [&](const QString& text) {
        report.setMemoText(text, QStringLiteral("C:\\Program Files (x86)\\Brassmill\\big.sma"));
    });
    report.hide();

    // A bare editor of the same size and font, with and without the colours: what the colouring
    // adds, apart from the window.
    const auto bareEditor = [&] {
        auto editor = std::make_unique<QPlainTextEdit>();
        editor->setFont(reportMemo->font());
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->resize(reportMemo->size());
        editor->show();
        QCoreApplication::processEvents();
        return editor;
    };
    const auto plain = bareEditor();
    const Figures uncoloured =
        measure(*plain, [&](const QString& text) { plain->setPlainText(text); });
    plain->hide();
    const auto colouredEditor = bareEditor();
    new brassmill::LogHighlighter(*colouredEditor);
    const Figures colouredBare =
        measure(*colouredEditor, [&](const QString& text) { colouredEditor->setPlainText(text); });

    print("report window, coloured:", coloured);
    print("bare editor, uncoloured:", uncoloured);
    print("bare editor, coloured:", colouredBare);
    std::printf("target: under 100 ms for the coloured report\n");
    return 0;
}
