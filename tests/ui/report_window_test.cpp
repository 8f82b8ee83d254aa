// The report window: centred on its first showing only, hidden by closing, its memo replaced
// whole by each copy of the log.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "ui/memo_text.h"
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

}  // namespace

class ReportWindowTest : public WindowTest {
    Q_OBJECT

    TForm2& report() { return windows().report(); }
    QPlainTextEdit& memo() { return windows().reportControl<QPlainTextEdit>("Memo1"); }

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
