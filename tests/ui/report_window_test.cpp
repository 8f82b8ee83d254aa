// The report window: centred on its first showing only, hidden by closing, its memo replaced
// whole by each copy of the log.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "ui/memo_text.h"
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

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
