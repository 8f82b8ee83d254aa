// The compile session without the main window: a memo and a window of the test's own, the
// stand-in compiler in a program folder of the test's own. What the session hands back is what
// the main window shows: the log in the memo, and the verdict behind its error boxes.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <optional>

#include "compile/compile_commands.h"
#include "compile/user_error.h"
#include "ui/compile_session.h"
#include "ui/memo_text.h"
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

namespace {

const QString kCaption = "Brassmill test window";

// What the program folder holds for a compile, beyond the stand-in compiler.
enum class Setup { Source, CompiledBefore, BogusDirective, NoCompiler, RecordBlocked, NoSource };

// What the session's text of a failure is; empty for none.
QString failureText(const std::exception_ptr& failure) {
    if (!failure) {
        return {};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const UserError& error) {
        return QString::fromStdString(error.what());
    } catch (...) {
        return "(not a UserError)";
    }
}

}  // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(CompileOutcome)

class CompileSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> programFolder_;
    std::unique_ptr<TempFolder> workFolder_;
    std::unique_ptr<CurrentDirectoryScope> current_;
    std::unique_ptr<QWidget> window_;
    QPlainTextEdit* memo_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QCheckBox* check_ = nullptr;

    std::filesystem::path inProgramFolder(const std::string& name) const {
        return programFolder_->path() / std::filesystem::u8path(name);
    }
    std::filesystem::path mark() const { return workFolder_->path() / "compiler started"; }
    std::string hello() const { return workFolder_->file("hello.sma"); }

    // A compiler that prints two lines, then takes far longer than a test waits for Escape.
    void holdTheCompiler() {
        writeBytes(
            inProgramFolder("stand_in.cfg"),
            "STAND_IN_LINES=2\nSTAND_IN_MARK=" + utf8(mark()) + "\nSTAND_IN_SLEEP_MS=30000\n");
    }

    // Runs one compile of hello.sma through a session into `result`; once the compiler has
    // started, whileCompiling is called from the session's own event loop.
    void compileWhile(const std::function<void()>& whileCompiling, CompileSession::Result& result) {
        QTimer poll;
        bool seen = false;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!seen && std::filesystem::exists(mark())) {
                seen = true;
                poll.stop();
                whileCompiling();
            }
        });
        poll.start(10);
        CompileSession session(*memo_, *window_);
        const ProgramFolder folder(programFolder_->folder());
        result = session.run(folder, Banner::Long, PickedSource(folder, hello()));
        QVERIFY2(seen, "the compiler never started");
    }

private slots:
    void init() {
        programFolder_ = std::make_unique<TempFolder>("brassmill program");
        workFolder_ = std::make_unique<TempFolder>("brassmill work");
        current_ = std::make_unique<CurrentDirectoryScope>(workFolder_->path());
        placeStandInCompiler(*programFolder_);
        writeBytes(hello(), "#include <amxmodx>\r\n\r\npublic plugin_init() {}\r\n");
        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle(kCaption);
        auto* layout = new QVBoxLayout(window_.get());
        memo_ = new QPlainTextEdit("earlier text");
        edit_ = new QLineEdit("plugin");
        check_ = new QCheckBox("option");
        layout->addWidget(memo_);
        layout->addWidget(edit_);
        layout->addWidget(check_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() {
        window_.reset();
        current_.reset();
        workFolder_.reset();
        programFolder_.reset();
    }

    // The log and the verdict of compiles that end by themselves: the log's first lines and, in
    // order further on, some of its lines ({F}: the program folder); how the compile ended and
    // whether the log is to be shown; the start of the record's error and of the failure's text
    // (empty: none).
    void aCompileHandsBackTheLogAndTheVerdict_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("longBanner");
        QTest::addColumn<QStringList>("head");
        QTest::addColumn<QStringList>("later");
        QTest::addColumn<CompileOutcome>("outcome");
        QTest::addColumn<bool>("logReady");
        QTest::addColumn<QString>("recordError");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("recorded");
        const QStringList longBanner = {kLongBannerTitle, kLongBannerAuthors};
        const QStringList shortBanner = {kShortBannerTitle, kShortBannerAuthors};
        const QStringList done = {"Название плагина: hello.sma", "// Done."};
        QTest::newRow("compiled, long banner")
            << Setup::Source << true << longBanner << done << CompileOutcome::Compiled << true << ""
            << "" << true;
        QTest::newRow("compiled, short banner") << Setup::Source << false << shortBanner << done
                                                << CompileOutcome::Compiled << true << ""
                                                << "" << true;
        QTest::newRow("already compiled")
            << Setup::CompiledBefore << true << longBanner
            << QStringList{"Название плагина: hello.sma", "// Already compiled."}
            << CompileOutcome::AlreadyCompiled << true << ""
            << "" << true;
        QTest::newRow("compiler error")
            << Setup::BogusDirective << true << longBanner
            << QStringList{"// {F}hello.sma(2) : error 031: unknown directive", "// 1 Error."}
            << CompileOutcome::Compiled << true << ""
            << "" << false;
        QTest::newRow("no compiler")
            << Setup::NoCompiler << false
            << shortBanner + QStringList{"// Could not find amxxpc.exe"} << QStringList{}
            << CompileOutcome::CompilerMissing << false << ""
            << "" << false;
        QTest::newRow("record cannot be stored")
            << Setup::RecordBlocked << true << longBanner << done << CompileOutcome::Compiled
            << true << "Unable to write to {F}compile.dat. "
            << "" << false;
        QTest::newRow("source cannot be opened")
            << Setup::NoSource << true << longBanner << QStringList{} << CompileOutcome::NotRun
            << false << ""
            << "Cannot open file \"" << false;
    }
    void aCompileHandsBackTheLogAndTheVerdict() {
        QFETCH(Setup, setup);
        QFETCH(bool, longBanner);
        QFETCH(QStringList, head);
        QFETCH(QStringList, later);
        QFETCH(CompileOutcome, outcome);
        QFETCH(bool, logReady);
        QFETCH(QString, recordError);
        QFETCH(QString, failure);
        QFETCH(bool, recorded);
        const QString folder = QString::fromStdString(programFolder_->folder());
        switch (setup) {
            case Setup::Source:
                break;
            case Setup::CompiledBefore: {
                const ProgramFolder folder(programFolder_->folder());
                PackedLog log;
                QCOMPARE(runCompilePreparation(
                             {folder, Banner::Long, PickedSource(folder, hello())}, log)
                             .outcome,
                         CompileOutcome::Compiled);
                break;
            }
            case Setup::BogusDirective:
                writeBytes(hello(), "#include <amxmodx>\r\n#bogus\r\n");
                break;
            case Setup::NoCompiler:
                std::filesystem::remove(inProgramFolder("amxxpc.exe"));
                break;
            case Setup::RecordBlocked:
                std::filesystem::create_directory(inProgramFolder("compile.dat"));
                break;
            case Setup::NoSource:
                std::filesystem::remove(hello());
                break;
        }

        std::optional<CompileSession::Result> result;
        {
            CompileSession session(*memo_, *window_);
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            const ProgramFolder folder(programFolder_->folder());
            result = session.run(folder, longBanner ? Banner::Long : Banner::Short,
                                 PickedSource(folder, hello()));
        }
        QVERIFY(QApplication::overrideCursor() == nullptr);

        const QStringList log = memoLines(*memo_);
        QVERIFY2(log.mid(0, head.size()) == head, qPrintable(log.join('\n')));
        qsizetype from = head.size();
        for (QString line : later) {
            line.replace("{F}", folder);
            from = log.indexOf(line, from);
            QVERIFY2(from >= 0, qPrintable(line + "\n  not in\n" + log.join('\n')));
        }
        QCOMPARE(result->compile.outcome, outcome);
        QCOMPARE(result->compile.logReady(), logReady);
        const QString gotRecordError =
            QString::fromStdString(result->compile.recordError.value_or(""));
        recordError.replace("{F}", folder);
        QVERIFY2(recordError.isEmpty() ? gotRecordError.isEmpty()
                                       : gotRecordError.startsWith(recordError),
                 qPrintable(gotRecordError));
        const QString gotFailure = failureText(result->failure);
        QVERIFY2(failure.isEmpty() ? gotFailure.isEmpty() : gotFailure.startsWith(failure),
                 qPrintable(gotFailure));
        QCOMPARE(std::filesystem::is_regular_file(inProgramFolder("compile.dat")), recorded);
        QCOMPARE(window_->windowTitle(), kCaption);
    }

    // Keys and clicks posted mid-compile do nothing, then or after, while a repaint asked for
    // mid-compile is done mid-compile and the pointer shows the program busy. Once the session
    // has ended, input counts again.
    void inputIsRefusedWhilePaintingGoesOn() {
        holdTheCompiler();
        PaintTally counter;
        window_->installEventFilter(&counter);
        int paintsWhileCompiling = -1;
        int pointer = -1;
        CompileSession::Result result;
        compileWhile(
            [&] {
                edit_->setFocus();
                postKey(*edit_, Qt::Key_X, "x");
                postClick(*check_);
                postKey(*memo_, Qt::Key_Y, "y");
                counter.paints = 0;
                window_->update();
                QTimer::singleShot(200, this, [&] {
                    paintsWhileCompiling = counter.paints;
                    pointer = QApplication::overrideCursor()->shape();
                    QTest::keyClick(window_.get(), Qt::Key_Escape);
                });
            },
            result);
        QCoreApplication::processEvents();
        QVERIFY2(paintsWhileCompiling > 0, "no paint while compiling");
        QCOMPARE(pointer, int(Qt::WaitCursor));
        QCOMPARE(edit_->text(), QString("plugin"));
        QVERIFY(!check_->isChecked());
        QVERIFY(!memoLines(*memo_).contains("y"));
        QVERIFY(QApplication::overrideCursor() == nullptr);

        edit_->clear();
        edit_->setFocus();
        postKey(*edit_, Qt::Key_X, "x");
        postClick(*check_);
        QTRY_COMPARE(edit_->text(), QString("x"));
        QTRY_VERIFY(check_->isChecked());
    }

    // Escape ends the compiler: the log holds what it printed, the cancel line and the compile
    // time between two rules; the log is to be shown, nothing is recorded or compiled.
    void escapeEndsTheCompileWithTheCancelLine() {
        holdTheCompiler();
        CompileSession::Result result;
        compileWhile(
            [&] {
                QTimer::singleShot(50, this,
                                   [&] { QTest::keyClick(window_.get(), Qt::Key_Escape); });
            },
            result);
        const QStringList log = memoLines(*memo_);
        QCOMPARE(log.mid(0, 2), (QStringList{kLongBannerTitle, kLongBannerAuthors}));
        QVERIFY(!log.contains("earlier text"));
        const qsizetype cancelled = log.indexOf("// Compile cancelled.");
        QVERIFY2(cancelled > 0, qPrintable(log.join('\n')));
        QCOMPARE(log.mid(cancelled - 2, 2), (QStringList{"// message 1", "// message 2"}));
        QCOMPARE(log.size(), cancelled + 4);
        QCOMPARE(log[cancelled + 1], log[cancelled + 3]);
        QVERIFY2(log[cancelled + 2].endsWith(" sec"), qPrintable(log[cancelled + 2]));
        QVERIFY(result.compile.logReady());
        QVERIFY(!result.compile.recordError);
        QVERIFY(!result.failure);
        QVERIFY(!std::filesystem::exists(inProgramFolder("compile.dat")));
        QVERIFY(!std::filesystem::exists(inProgramFolder("compiled/hello.amxx")));
        QCOMPARE(window_->windowTitle(), kCaption);
    }
};

QTEST_MAIN(CompileSessionTest)
#include "compile_session_test.moc"
