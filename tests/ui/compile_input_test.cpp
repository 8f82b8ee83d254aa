// The windows while a compile runs: they keep painting but take no input, and Escape ends the
// compiler, after which the log says so, nothing is recorded and the windows take input again.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <optional>

#include "compile/platform/file_services.h"
#include "ui/filename_edit.h"
#include "ui/memo_text.h"
#include "ui/report_window.h"
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

class CompileInputTest : public WindowTest {
    Q_OBJECT

    std::unique_ptr<RecordedMessageBoxes> boxes_;

    std::filesystem::path mark() { return workFolder().path() / "compiler started"; }

    void prepare() override {
        boxes_ = std::make_unique<RecordedMessageBoxes>();
        placeStandInCompiler(programFolder());
        // The compiler prints two lines, then waits far longer than a test waits for Escape to end
        // it.
        writeBytes(inProgramFolder("stand_in.cfg"),
                   "STAND_IN_LINES=2\nSTAND_IN_MARK=" + workFolder().file("compiler started") +
                       "\nSTAND_IN_SLEEP_MS=30000\n");
        writeBytes(workFolder().path() / "hello.sma", "public plugin_init() {}\r\n");
        windows()
            .mainControl<FilenameEdit>("FilenameEdit1")
            .setText(QString::fromStdString(workFolder().file("hello.sma")));
        windows().mainControl<QCheckBox>("CheckBox2").setChecked(false);
        windows().mainControl<QCheckBox>("CheckBox1").setChecked(false);
        windows().main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&windows().main()));
    }
    void tidy() override { boxes_.reset(); }

    // Clicks the compile button and, once the compiler runs, calls whileCompiling; the click
    // returns when the compile has ended.
    void compileWhile(const std::function<void()>& whileCompiling) {
        auto* poll = new QTimer(this);
        bool seen = false;
        connect(poll, &QTimer::timeout, this, [&, poll] {
            if (!seen && std::filesystem::exists(mark())) {
                seen = true;
                poll->stop();
                whileCompiling();
            }
        });
        poll->start(10);
        windows().mainControl<QPushButton>("BitBtn3").click();
        poll->deleteLater();
        QVERIFY2(seen, "the compiler never started");
    }

private slots:
    // Keys and clicks posted to the controls mid-compile do nothing, then or after; a repaint
    // asked for mid-compile is done mid-compile. Escape then ends the compile.
    void inputIsRefusedWhilePaintingGoesOn() {
        auto& edit = windows().mainControl<QLineEdit>("Edit1");
        auto& save = windows().mainControl<QCheckBox>("CheckBox1");
        edit.setText("plugin");
        PaintTally counter;
        windows().main().installEventFilter(&counter);
        int paintsWhileCompiling = -1;
        compileWhile([&] {
            edit.setFocus();
            postKey(edit, Qt::Key_X, "x");
            postClick(save);
            counter.paints = 0;
            windows().main().update();
            QTimer::singleShot(200, this, [&] {
                paintsWhileCompiling = counter.paints;
                QTest::keyClick(&windows().main(), Qt::Key_Escape);
            });
        });
        QCoreApplication::processEvents();
        QVERIFY2(paintsWhileCompiling > 0, "no paint while compiling");
        QCOMPARE(edit.text(), QString("plugin"));
        QVERIFY(!save.isChecked());
        QVERIFY(boxes_->boxes.empty());
    }

    // A compiler that prints a huge log: its lines go into the log while it runs, the windows
    // paint meanwhile, and Escape ends it before it has printed them all. The log holds every
    // line it printed until then, in order, and the report window the same.
    void aHugeLogGoesInWhilePaintingGoesOnAndEscapeEndsIt() {
        constexpr int kLines = 1000000;  // far more than go in before the Escape
        writeBytes(inProgramFolder("stand_in.cfg"),
                   "STAND_IN_LINES=" + std::to_string(kLines) + "\n");
        auto& memo = windows().mainControl<QPlainTextEdit>("Memo1");
        PaintTally counter;
        windows().main().installEventFilter(&counter);
        int paintsWhenLinesCame = -1;
        bool escaped = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            windows().main().update();
            if (escaped || memo.blockCount() < 1000) {
                return;
            }
            if (paintsWhenLinesCame < 0) {
                paintsWhenLinesCame = counter.paints;
            } else if (memo.blockCount() > 20000 && counter.paints > paintsWhenLinesCame + 2) {
                escaped = true;
                QTest::keyClick(&windows().main(), Qt::Key_Escape);
            }
        });
        poll.start(5);
        windows().mainControl<QPushButton>("BitBtn3").click();
        poll.stop();
        QVERIFY2(escaped, "the log did not go in while the windows painted");

        const QStringList log = memoLines(memo);
        const qsizetype first = log.indexOf("// message 1");
        const qsizetype cancelled = log.indexOf("// Compile cancelled.");
        QVERIFY2(first > 0 && cancelled > first, qPrintable(log.mid(0, 20).join('\n')));
        QVERIFY2(cancelled - first < kLines, "the compiler printed everything before the Escape");
        for (qsizetype i = first; i + 1 < cancelled; ++i) {
            QCOMPARE(log[i], QStringLiteral("// message %1").arg(i - first + 1));
        }
        // The last one may have been cut short where the compiler was ended.
        QVERIFY(
            QStringLiteral("// message %1").arg(cancelled - first).startsWith(log[cancelled - 1]));
        QCOMPARE(log.size(), cancelled + 4);  // the compile time between two rules
        QTRY_VERIFY_WITH_TIMEOUT(!windows().report().memoFilling(), 120000);
        QCOMPARE(memoLines(windows().reportControl<QPlainTextEdit>("Memo1")), log);
        QVERIFY(!std::filesystem::exists(inProgramFolder("compile.dat")));
        QVERIFY(boxes_->boxes.empty());
    }

    // Escape ends the compiler: its lines, the cancel line and the time lines are logged and
    // copied, nothing is recorded, and the windows take keys and clicks again.
    void escapeCancelsTheCompile() {
        compileWhile([&] {
            QTimer::singleShot(50, this,
                               [&] { QTest::keyClick(&windows().main(), Qt::Key_Escape); });
        });
        const QStringList log = memoLines(windows().mainControl<QPlainTextEdit>("Memo1"));
        const qsizetype cancelled = log.indexOf("// Compile cancelled.");
        QVERIFY2(cancelled > 0, qPrintable(log.join('\n')));
        QCOMPARE(log[cancelled - 1], QString("// message 2"));
        QCOMPARE(log.size(), cancelled + 4);  // the compile time between two rules
        QVERIFY(log[cancelled + 2].endsWith(" sec"));
        QCOMPARE(memoLines(windows().reportControl<QPlainTextEdit>("Memo1")), log);
        QVERIFY(!std::filesystem::exists(inProgramFolder("compile.dat")));
        QVERIFY(!std::filesystem::exists(inProgramFolder("compiled/hello.amxx")));
        QVERIFY(boxes_->boxes.empty());

        auto& edit = windows().mainControl<QLineEdit>("Edit1");
        edit.clear();
        edit.setFocus();
        postKey(edit, Qt::Key_X, "x");
        auto& save = windows().mainControl<QCheckBox>("CheckBox1");
        postClick(save);
        QTRY_COMPARE(edit.text(), QString("x"));
        QTRY_VERIFY(save.isChecked());
    }

    // Another program holds the record file's lock when the compiler has ended: the caption says
    // why the compile waits, Escape ends the wait, the log says the compile was cancelled, nothing
    // is recorded and the caption is as it was.
    void escapeEndsAWaitForTheRecordFilesLock() {
        writeBytes(inProgramFolder("stand_in.cfg"),
                   "STAND_IN_MARK=" + workFolder().file("compiler started") + "\n");
        // Held on a handle of its own, as another process would hold it.
        std::optional<FileLock> held(std::in_place, utf8(inProgramFolder("compile.dat")));
        QVERIFY(held->held());
        const QString caption = windows().main().windowTitle();
        QString captionWhileWaiting;
        compileWhile([&] {
            auto* poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, [&, poll] {
                if (windows().main().windowTitle() != caption) {
                    captionWhileWaiting = windows().main().windowTitle();
                    poll->stop();
                    QTest::keyClick(&windows().main(), Qt::Key_Escape);
                }
            });
            poll->start(10);
            // Should the wait never be told, the lock goes, so the test ends rather than hangs.
            QTimer::singleShot(30000, this, [&] { held.reset(); });
        });
        QVERIFY2(captionWhileWaiting.contains("Waiting for \""), qPrintable(captionWhileWaiting));
        QVERIFY2(captionWhileWaiting.contains("compile.dat\": another program holds its lock."),
                 qPrintable(captionWhileWaiting));
        QCOMPARE(windows().main().windowTitle(), caption);
        const QStringList log = memoLines(windows().mainControl<QPlainTextEdit>("Memo1"));
        QCOMPARE(log.last(), QString("// Compile cancelled."));
        QVERIFY(log.contains("// Done."));
        QVERIFY(!std::filesystem::exists(inProgramFolder("compile.dat")));
        QVERIFY(boxes_->boxes.empty());
    }

    // Told to quit mid-compile (as when the session ends), the program ends the compile instead
    // of waiting, unseen, for the compiler. Last of all: after a quit no event loop runs again
    // in this process.
    void quittingEndsTheCompile() {
        compileWhile([] { QCoreApplication::exit(0); });
        const QStringList log = memoLines(windows().mainControl<QPlainTextEdit>("Memo1"));
        QVERIFY2(log.contains("// Compile cancelled."), qPrintable(log.join('\n')));
        QVERIFY(!std::filesystem::exists(inProgramFolder("compile.dat")));
        QVERIFY(!std::filesystem::exists(inProgramFolder("compiled/hello.amxx")));
    }
};

QTEST_MAIN(CompileInputTest)
#include "compile_input_test.moc"
