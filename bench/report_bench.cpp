// The time the report window takes to show a compile log of 10,000 compiler lines, coloured:
// from the log's lines to the memo painted, beside a bare editor of the same size and font with
// and without the colours. Then a log of 500,000 lines: in the report window, and through a whole
// compile in the windows with the stand-in compiler printing it, how soon it shows, how long
// until all of it is in, and the longest time the windows went without painting meanwhile. It
// runs on Qt's offscreen platform unless a display or QT_QPA_PLATFORM is given
// (bench/startup_bench.sh shows how to start a private Xvfb).
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "ui/filename_edit.h"
#include "ui/log_highlighter.h"
#include "ui/memo_text.h"
#include "ui/program_windows.h"
#include "ui/report_window.h"
#include "ui/window_pictures.h"

namespace {

// The text the main window hands the report window for a log: each line behind a line break.
QString textOfLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += u'\n';
    }
    return text;
}

constexpr int kCompilerLines = 10000;
constexpr int kHugeLines = 500000;
constexpr int kRuns = 21;

// A log as a compile of a plugin with many problems leaves it: the compiler's lines behind "// ",
// a third of them errors, a third warnings, the rest other lines, and the counts at the end.
QStringList compileLog(int variant, int compilerLines = kCompilerLines) {
    QStringList lines = {"***AMXXPC compile.exe***", "***by the AMX Mod X Dev Team***",
                         QString(46, u'_'), "Название плагина: big.sma", QString(46, u'_')};
    const QString source = QStringLiteral("C:\\Program Files (x86)\\Brassmill\\big.sma");
    for (int i = 1; i <= compilerLines; ++i) {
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
    lines << QStringLiteral("// %1 Errors.").arg(compilerLines / 3)
          << QStringLiteral("// %1 Warnings.").arg(compilerLines / 3) << QString(43, u'_')
          << QStringLiteral("Время компиляции: 0 sec") << QString(43, u'_');
    return lines;
}

// Milliseconds from the log's lines to the editor painted, as the compile commands copy it.
template <typename SetText>
double showOnce(QPlainTextEdit& memo, const QStringList& log, SetText setText) {
    QElapsedTimer timer;
    timer.start();
    setText(textOfLines(log));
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

// The report window's memo shows a long log a slice at a time: done once the last is in.
void waitUntilFilled(const brassmill::TForm2& report) {
    while (report.memoFilling()) {
        QCoreApplication::processEvents();
    }
}

// Asks the widgets for a paint every 10 ms and notes when each paint comes.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(std::vector<QWidget*> widgets) : widgets_(std::move(widgets)) {
        for (QWidget* widget : widgets_) {
            widget->installEventFilter(this);
        }
        connect(&ask_, &QTimer::timeout, this, [this] {
            for (QWidget* widget : widgets_) {
                widget->update();
            }
        });
        clock_.start();
        ask_.start(10);
    }

    double nowMs() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
    // The first paint from `fromMs` on, or -1.
    double firstPaintFrom(double fromMs) const {
        const auto at = std::lower_bound(paints_.begin(), paints_.end(), fromMs);
        return at == paints_.end() ? -1 : *at;
    }
    // The longest time without a paint between the two times.
    double longestGap(double fromMs, double toMs) const {
        double last = fromMs;
        double longest = 0;
        for (const double paint : paints_) {
            if (paint > fromMs && paint <= toMs) {
                longest = std::max(longest, paint - last);
                last = paint;
            }
        }
        return std::max(longest, toMs - last);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            paints_.push_back(nowMs());
        }
        return false;
    }

private:
    std::vector<QWidget*> widgets_;
    QTimer ask_;
    QElapsedTimer clock_;
    std::vector<double> paints_;
};

// Times one way of putting the huge log in: `put` returns, then `allIn` waits until it is all
// in; how soon it shows (the first paint once `put` has returned), how long until it is all in,
// and the longest time the widgets went without a paint meanwhile.
template <typename Put, typename AllIn>
void timeHugeLog(const char* what, std::vector<QWidget*> painted, Put put, AllIn allIn) {
    PaintWatch watch(std::move(painted));
    const double start = watch.nowMs();
    put();
    const double returned = watch.nowMs();
    allIn();
    const double end = watch.nowMs();
    QCoreApplication::processEvents();
    std::printf("%-34s shown %8.0f ms   all in %8.0f ms   longest without a paint %7.0f ms\n", what,
                watch.firstPaintFrom(returned) - start, end - start,
                watch.longestGap(start, watch.nowMs()));
}

// An editor of the same size and font as the report's memo, without the window.
std::unique_ptr<QPlainTextEdit> bareEditor(const QPlainTextEdit& like) {
    auto editor = std::make_unique<QPlainTextEdit>();
    editor->setFont(like.font());
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->resize(like.size());
    editor->show();
    QCoreApplication::processEvents();
    return editor;
}

// The huge log put into the report window, and into a bare editor as setPlainText puts it.
void measureHugeLog(brassmill::TForm2& report, QPlainTextEdit& reportMemo) {
    const QString text = textOfLines(compileLog(0, kHugeLines));
    report.showReport();
    QCoreApplication::processEvents();
    timeHugeLog(
        "report window:", {reportMemo.viewport()}, [&] { report.setMemoText(text); },
        [&] { waitUntilFilled(report); });
    report.hide();
    const auto bare = bareEditor(reportMemo);
    timeHugeLog(
        "bare editor, setPlainText:", {bare->viewport()}, [&] { bare->setPlainText(text); }, [] {});
}

// A whole compile in the windows whose compiler prints the huge log, the report window shown:
// from the click until the report holds the whole log.
void measureHugeCompile() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "brassmill-report-bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "include");
    fs::copy_file(STAND_IN_COMPILER, folder / "amxxpc.exe");
    std::ofstream(folder / COMPILER_LIBRARY).flush();
    std::ofstream(folder / "stand_in.cfg") << "STAND_IN_LINES=" << kHugeLines << "\n";
    std::ofstream(folder / "big.sma") << "// big\n";
    {
        brassmill::ProgramWindows windows(brassmill::ProgramFolder(folder.string()));
        windows.main()
            .findChild<brassmill::FilenameEdit*>("FilenameEdit1")
            ->setText(QString::fromStdString((folder / "big.sma").string()));
        windows.main().findChild<QCheckBox*>("CheckBox2")->setChecked(true);
        windows.main().findChild<QCheckBox*>("CheckBox1")->setChecked(false);
        windows.main().show();
        QCoreApplication::processEvents();
        auto* reportMemo = windows.report().findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        timeHugeLog(
            "whole compile, report shown:", {&windows.main(), reportMemo->viewport()},
            [&] { windows.main().BitBtn3Click(); }, [&] { waitUntilFilled(windows.report()); });
    }
    fs::remove_all(folder);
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
        waitUntilFilled(report);
    });
    report.hide();

    // A bare editor of the same size and font, with and without the colours: what the colouring
    // adds, apart from the window.
    const auto plain = bareEditor(*reportMemo);
    const Figures uncoloured =
        measure(*plain, [&](const QString& text) { plain->setPlainText(text); });
    plain->hide();
    const auto colouredEditor = bareEditor(*reportMemo);
    new brassmill::LogHighlighter(*colouredEditor);
    const Figures colouredBare =
        measure(*colouredEditor, [&](const QString& text) { colouredEditor->setPlainText(text); });

    print("report window, coloured:", coloured);
    print("bare editor, uncoloured:", uncoloured);
    print("bare editor, coloured:", colouredBare);
    std::printf("target: under 100 ms for the coloured report\n\n");

    std::printf("A log of %d compiler lines:\n", kHugeLines);
    measureHugeLog(report, *reportMemo);
    measureHugeCompile();
    return 0;
}
