// The report window: centred on its first showing only, hidden by closing, its memo replaced
// whole by each copy of the log, a message's explanation as a tool tip.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/memo_text.h"
#include "ui/message_sources.h"
#include "ui/window_look.h"
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

namespace {

// Calls back on every paint of what it watches.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(std::function<void()> painted) : painted_(std::move(painted)) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted_();
        }
        return false;
    }

private:
    std::function<void()> painted_;
};

// Error 017 explained, in Russian and in English.
const QString kUndefinedSymbolRussian =
    "Имя используется, но компилятор не знает такой переменной, функции или константы. Обычно "
    "это опечатка, переменная из другой функции или не подключён include модуля, где имя "
    "объявлено (cstrike, fun, fakemeta, hamsandwich). Проверьте написание и добавьте нужный "
    "#include или объявление.";
const QString kUndefinedSymbolEnglish =
    "The name is used, but the compiler knows no variable, function or constant by it. Usually "
    "it is a typo, a variable declared in another function, or the include of the module that "
    "declares it (cstrike, fun, fakemeta, hamsandwich) is missing. Check the spelling and add "
    "the #include or the declaration it needs.";

}  // namespace

class ReportWindowTest : public WindowTest {
    Q_OBJECT

    TForm2& report() { return windows().report(); }
    QPlainTextEdit& memo() { return windows().reportControl<QPlainTextEdit>("Memo1"); }

    // The tool tip the pointer resting at the point of the memo brings, as plain text; empty when
    // none shows.
    QString toolTipAt(QPoint point) {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) {
            return "a tip that does not go";
        }
        QHelpEvent help(QEvent::ToolTip, point, memo().viewport()->mapToGlobal(point));
        QApplication::sendEvent(memo().viewport(), &help);
        if (!QToolTip::isVisible()) {
            return QString();
        }
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        return shown.toPlainText();
    }

private slots:
    void centredTopLeft_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("even") << QRect(0, 0, 1920, 1080) << QSize(560, 500) << QPoint(680, 290);
        QTest::newRow("odd halves truncate")
            << QRect(0, 0, 1025, 769) << QSize(560, 500) << QPoint(232, 134);
        QTest::newRow("two monitors side by side")
            << QRect(0, 0, 3840, 1080) << QSize(560, 500) << QPoint(1640, 290);
        // Without the origin the window would reach past the right edge of the desktop.
        QTest::newRow("second monitor left of the primary")
            << QRect(-1920, 0, 3840, 1080) << QSize(560, 500) << QPoint(-280, 290);
        QTest::newRow("second monitor above")
            << QRect(0, -1080, 1920, 2160) << QSize(560, 500) << QPoint(680, -250);
        QTest::newRow("exact fit") << QRect(0, 0, 560, 500) << QSize(560, 500) << QPoint(0, 0);
        QTest::newRow("screen smaller, odd")
            << QRect(0, 0, 500, 401) << QSize(560, 500) << QPoint(0, 0);
        QTest::newRow("screen smaller, origin kept")
            << QRect(-500, -20, 500, 401) << QSize(560, 500) << QPoint(-500, -20);
    }
    void centredTopLeft() {
        QFETCH(QRect, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, topLeft);
        QCOMPARE(brassmill::centredTopLeft(screen, window), topLeft);
    }

    // The pointer resting on a message line shows the message's explanation as a tool tip, in
    // the interface language, with what the author's own files add after it; on any other line,
    // and below the last, none shows. The log itself stays as it was.
    void aMessageLineExplainsItselfInAToolTip() {
        const std::string file = programFolder().file("tip.sma");
        const QString text =
            QString::fromStdString("Название плагина: tip.sma\n// " + file +
                                   "(3) : error 017: undefined symbol \"cs_get_user_money\"\n// " +
                                   file + "(4) : warning 237: user warning: x\n// 1 Error.");
        struct Asked {
            int number = -1;
            std::vector<std::string> arguments;
            std::string file;
            int line = -1;
            std::size_t language = 99;
        } asked;
        MessageSources sources;
        sources.setContextExplainer([&](int number, const std::vector<std::string>& arguments,
                                        const std::string& named, int line, std::size_t language) {
            asked = {number, arguments, named, line, language};
            return std::string("Declared in <cstrike.inc> & not included.");
        });
        report().setMemoText(text, QString(), sources);
        report().showReport();
        QVERIFY(QTest::qWaitForWindowExposed(&report()));
        QTRY_VERIFY(!report().memoFilling());
        const QString shown = memo().toPlainText();

        QCOMPARE(toolTipAt(pointOnLine(memo(), 1)),
                 kUndefinedSymbolRussian + "\nDeclared in <cstrike.inc> & not included.");
        QCOMPARE(asked.number, 17);
        QCOMPARE(asked.arguments, std::vector<std::string>{"cs_get_user_money"});
        QCOMPARE(asked.file, QDir::toNativeSeparators(QString::fromStdString(file)).toStdString());
        QCOMPARE(asked.line, 3);
        QCOMPARE(asked.language, std::size_t{0});

        report().applyLanguage(1);
        QCOMPARE(toolTipAt(pointOnLine(memo(), 1)),
                 kUndefinedSymbolEnglish + "\nDeclared in <cstrike.inc> & not included.");
        QCOMPARE(asked.language, std::size_t{1});

        QCOMPARE(toolTipAt(pointOnLine(memo(), 0)), QString());  // no message
        QCOMPARE(toolTipAt(pointOnLine(memo(), 2)), QString());  // a message we cannot explain
        QCOMPARE(toolTipAt(pointOnLine(memo(), 3)), QString());  // the count
        const QPoint belowTheLast(pointOnLine(memo(), 3).x(), memo().viewport()->height() - 2);
        QVERIFY(belowTheLast.y() >
                memo().cursorRect(QTextCursor(memo().document()->lastBlock())).bottom());
        QCOMPARE(toolTipAt(belowTheLast), QString());
        QCOMPARE(memo().toPlainText(), shown);
    }

    // The first showing centres the window whatever its designed place; later showings leave it
    // where it was, also where it was moved to.
    void centredOnFirstShowingOnly() {
        QVERIFY(!report().isVisible());
        report().showReport();
        QVERIFY(QTest::qWaitForWindowExposed(&report()));
        const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
        QCOMPARE(report().frameGeometry().topLeft(),
                 brassmill::centredTopLeft(screen, report().frameGeometry().size()));
        QVERIFY(report().pos() != QPoint(420, 211));

        report().move(17, 23);
        windows().reportControl<QPushButton>("BitBtn1").click();
        QVERIFY(!report().isVisible());
        report().showReport();
        QVERIFY(report().isVisible());
        QCOMPARE(report().pos(), QPoint(17, 23));
    }

    // Closing hides the window and keeps everything it shows; it can be shown again.
    void closingOnlyHides() {
        QPointer<TForm2> window(&report());
        report().showReport();
        memo().setPlainText("typed by the user");
        QVERIFY(report().close());
        QVERIFY(window);
        QVERIFY(!report().isVisible());
        QVERIFY(!report().testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(memo().toPlainText(), QString("typed by the user"));
        report().showReport();
        QCOMPARE(memo().toPlainText(), QString("typed by the user"));
    }

    // A copy replaces the memo's whole text while the window stays hidden.
    void copiesReachTheHiddenWindow() {
        report().setMemoText(textOfLines({"first"}));
        report().setMemoText(textOfLines({"a", "b"}));
        QVERIFY(!report().isVisible());
        QCOMPARE(memoLines(memo()), (QStringList{"a", "b"}));
    }

    // A long log goes into the memo a slice at a time while the window goes on painting. Once
    // all is in, the memo reads exactly as if the text had been set whole, with its top shown and
    // its editing and undo history as before; a new copy meanwhile replaces the one going in.
    void aLongLogGoesInASliceAtATime() {
        QStringList lines;
        for (int i = 0; i < 100000; ++i) {
            lines << QStringLiteral("// line %1:\u00a0Ошибка\t(%1)").arg(i);
        }
        lines << QString();  // an empty last line is a line too
        const QString text = textOfLines(lines);
        report().showReport();
        QVERIFY(QTest::qWaitForWindowExposed(&report()));
        int paintsWhileFilling = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] { memo().viewport()->update(); });
        const auto counter = std::make_unique<PaintCounter>(
            [&] { paintsWhileFilling += report().memoFilling() ? 1 : 0; });
        memo().viewport()->installEventFilter(counter.get());
        poll.start(5);

        report().setMemoText(text);
        QVERIFY(report().memoFilling());
        QVERIFY(memo().blockCount() < lines.size());
        QVERIFY(memo().isReadOnly());
        QTRY_VERIFY_WITH_TIMEOUT(!report().memoFilling(), 120000);
        poll.stop();
        QVERIFY2(paintsWhileFilling > 0, "no paint while the log went in");

        QPlainTextEdit whole;
        whole.setPlainText(text);
        QCOMPARE(memo().document()->toRawText(), whole.document()->toRawText());
        QCOMPARE(memoLines(memo()), lines);
        QCOMPARE(memo().textCursor().position(), 0);
        QVERIFY(!memo().isReadOnly());
        QVERIFY(memo().document()->isUndoRedoEnabled());
        QVERIFY(!memo().document()->isUndoAvailable());

        report().setMemoText(text);
        report().setMemoText(textOfLines({"short"}));
        QVERIFY(!report().memoFilling());
        QCOMPARE(memoLines(memo()), QStringList{"short"});
        QTest::qWait(50);  // nothing of the longer one comes after
        QCOMPARE(memoLines(memo()), QStringList{"short"});
        QVERIFY(!memo().isReadOnly());
    }

    // The memo takes the focus first; Tab moves on to the close button, Enter there closes.
    void focusGoesToTheMemoThenTheCloseButton() {
        report().showReport();
        QApplication::setActiveWindow(&report());
        QVERIFY(QTest::qWaitForWindowActive(&report()));
        QCOMPARE(QApplication::focusWidget(), &memo());
        QTest::keyClick(&memo(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), &memo());
        QTest::keyClick(&memo(), Qt::Key_Tab);
        auto& close = windows().reportControl<QPushButton>("BitBtn1");
        QCOMPARE(QApplication::focusWidget(), &close);
        QTest::keyClick(&close, Qt::Key_Return);
        QVERIFY(!report().isVisible());
    }

    void headingIsTwelvePointBoldTeal() {
        const auto& heading = windows().reportControl<QLabel>("Label1");
        QCOMPARE(heading.font().pixelSize(), 16);
        QVERIFY(heading.font().bold());
        QCOMPARE(heading.palette().color(QPalette::WindowText), QColor(0, 128, 128));
        QCOMPARE(heading.pos(), QPoint(152, 168));
    }
};

QTEST_MAIN(ReportWindowTest)
#include "report_window_test.moc"
