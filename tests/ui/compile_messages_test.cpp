// The compiler's messages in the report window: which log lines are errors, warnings and counts
// and how each looks, the text left as it is, and a double click on a message about pasted
// source selecting its lines in the source editor (messages about other files open the source
// view instead: source_view_test.cpp).
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>
#include <algorithm>

#include "ui/filename_edit.h"
#include "ui/log_highlighter.h"
#include "ui/memo_text.h"
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

Q_DECLARE_METATYPE(brassmill::LogLineKind)

namespace {

const QColor kNoColour;
const QColor kRed(192, 0, 0);
const QColor kAmber(150, 90, 0);

// The formats laid over one line of the memo once it is painted.
QList<QTextLayout::FormatRange> lineFormats(QPlainTextEdit& memo, int line) {
    memo.viewport()->repaint();
    return memo.document()->findBlockByNumber(line).layout()->formats();
}

}  // namespace

class CompileMessagesTest : public WindowTest {
    Q_OBJECT

    QPlainTextEdit& reportMemo() { return windows().reportControl<QPlainTextEdit>("Memo1"); }
    QPlainTextEdit& sourceEditor() { return windows().mainControl<QPlainTextEdit>("Memo2"); }
    QString inProgramFolder(const std::string& name) {
        return QString::fromStdString(programFolder().file(name));
    }

    // The stand-in prints these lines after its banner, as the compiler prints its messages, and
    // writes no plugin, so no compile counts as done and each one runs the compiler again.
    void compilerPrints(const QStringList& lines) {
        QString print;
        for (const QString& line : lines) {
            print += line + "\\r\\n";
        }
        writeBytes(programFolder().path() / "stand_in.cfg",
                   "STAND_IN_QUIET=1\nSTAND_IN_NO_OUTPUT=1\nSTAND_IN_PRINT=\\r\\n\\r\\n\\r\\n" +
                       print.toStdString() + "\n");
    }
    // The report line that holds the text; -1 when none does.
    int reportLineWith(const QString& text) { return memoLineWith(reportMemo(), text); }
    void doubleClickReportLine(int line) {
        windows().report().showReport();
        QVERIFY(QTest::qWaitForWindowExposed(&windows().report()));
        QTest::mouseDClick(reportMemo().viewport(), Qt::LeftButton, {},
                           pointOnLine(reportMemo(), line));
    }

    void prepare() override { placeStandInCompiler(programFolder()); }

private slots:
    // Each log line, what it is, and the look it gets in the report: whole lines, nothing else.
    void linesAndTheirLook_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<LogLineKind>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("firstLine");
        QTest::addColumn<int>("lastLine");
        const auto error = LogLineKind::Error;
        const auto warning = LogLineKind::Warning;
        const auto count = LogLineKind::Count;
        const auto plain = LogLineKind::Plain;

        QTest::newRow("error") << "// /path/p.sma(12) : error 017: undefined symbol \"x\"" << error
                               << kRed << false << "/path/p.sma" << 12 << 12;
        QTest::newRow("warning") << "// /path/p.sma(3) : warning 217: loose indentation" << warning
                                 << kAmber << false << "/path/p.sma" << 3 << 3;
        QTest::newRow("fatal error") << "// /path/p.sma(1) : fatal error 100: cannot read from "
                                        "file: \"helper\""
                                     << error << kRed << false << "/path/p.sma" << 1 << 1;
        QTest::newRow("statement over lines")
            << "// C:\\plugins\\p.sma(3 -- 5) : warning 209: function \"f\" should return a value"
            << warning << kAmber << false << "C:\\plugins\\p.sma" << 3 << 5;
        QTest::newRow("path with blanks and parentheses")
            << "// C:\\Program Files (x86)\\my plugins\\p.sma(7) : error 010: invalid function"
            << error << kRed << false << "C:\\Program Files (x86)\\my plugins\\p.sma" << 7 << 7;
        QTest::newRow("message quoting a message")
            << "// p.sma(2) : error 017: undefined symbol \"q(9) : warning 1: \"" << error << kRed
            << false << "p.sma" << 2 << 2;
        QTest::newRow("include") << "// /amxx/include/helper.inc(40) : warning 213: tag mismatch"
                                 << warning << kAmber << false << "/amxx/include/helper.inc" << 40
                                 << 40;
        QTest::newRow("no line") << "// p.sma(0) : fatal error 100: cannot read from file: \"p\""
                                 << error << kRed << false << "p.sma" << 0 << 0;
        QTest::newRow("line number too large") << "// p.sma(99999999999) : error 017: x" << error
                                               << kRed << false << "p.sma" << 0 << 0;
        QTest::newRow("Cyrillic path") << "// C:\\Плагины\\п.sma(4) : error 001: expected token"
                                       << error << kRed << false << "C:\\Плагины\\п.sma" << 4 << 4;

        QTest::newRow("one error") << "// 1 Error." << count << kNoColour << true << "" << 0 << 0;
        QTest::newRow("errors") << "// 3 Errors." << count << kNoColour << true << "" << 0 << 0;
        QTest::newRow("one warning")
            << "// 1 Warning." << count << kNoColour << true << "" << 0 << 0;
        QTest::newRow("warnings") << "// 12 Warnings." << count << kNoColour << true << "" << 0
                                  << 0;

        const QStringList plainLines = {
            "// Done.",
            "// Compilation aborted.",
            "// Could not find amxxpc.exe",
            "// Internal error.",
            "// Already compiled.",
            "Название плагина: p.sma",
            "Время компиляции: 0 sec",
            "// Header size:            108 bytes",
            // The same shapes not behind the compiler's prefix: typed, not printed by it.
            "/path/p.sma(12) : error 017: undefined symbol \"x\"",
            "1 Error.",
            // Near misses of the compiler's shapes.
            "// 1 Error. More",
            "// Errors.",
            "// 2 errors.",
            "//1 Error.",
            "// p.sma(x) : error 017: x",
            "// p.sma(12): error 017: x",
            "// p.sma(12) : error 017 x",
            "// p.sma(12) : note 017: x",
            "// a warning about nothing",
            "",
        };
        for (const QString& line : plainLines) {
            QTest::newRow(qPrintable("plain: " + line))
                << line << plain << kNoColour << false << "" << 0 << 0;
        }
    }
    void linesAndTheirLook() {
        QFETCH(QString, line);
        QFETCH(LogLineKind, kind);
        QFETCH(QColor, colour);
        QFETCH(bool, bold);
        QFETCH(QString, file);
        QFETCH(int, firstLine);
        QFETCH(int, lastLine);

        QCOMPARE(logLineKind(line), kind);
        const std::optional<CompilerMessage> message = compilerMessage(line);
        QCOMPARE(message.has_value(), kind == LogLineKind::Error || kind == LogLineKind::Warning);
        if (message) {
            QCOMPARE(message->kind, kind);
            QCOMPARE(message->file, file);
            QCOMPARE(message->firstLine, firstLine);
            QCOMPARE(message->lastLine, lastLine);
        }

        const QString text = "// before\n" + line + "\n// after\n";
        windows().report().showReport();
        QVERIFY(QTest::qWaitForWindowExposed(&windows().report()));
        windows().report().setMemoText(text);
        QCOMPARE(reportMemo().toPlainText(), text);
        QVERIFY(lineFormats(reportMemo(), 0).isEmpty());
        QVERIFY(lineFormats(reportMemo(), 2).isEmpty());
        const QList<QTextLayout::FormatRange> formats = lineFormats(reportMemo(), 1);
        if (kind == LogLineKind::Plain) {
            QVERIFY(formats.isEmpty());
            return;
        }
        QCOMPARE(formats.size(), 1);
        QCOMPARE(formats[0].start, 0);
        QCOMPARE(formats[0].length, line.size());
        const QTextCharFormat& format = formats[0].format;
        QCOMPARE(format.hasProperty(QTextFormat::ForegroundBrush), colour.isValid());
        if (colour.isValid()) {
            QCOMPARE(format.foreground().color(), colour);
        }
        QCOMPARE(format.fontWeight() == QFont::Bold, bold);
    }

    // The look is no part of the text: what the memo holds and what a copy takes are the lines
    // as given. An edit that makes a message plain takes its look away.
    void textStaysAsItIs() {
        const QStringList lines = {"// /p/p.sma(2) : error 017: undefined symbol \"x\"",
                                   "// /p/p.sma(3) : warning 217: loose indentation", "// 1 Error.",
                                   "// 1 Warning."};
        windows().report().showReport();
        QVERIFY(QTest::qWaitForWindowExposed(&windows().report()));
        windows().report().setMemoText(textOfLines(lines));
        QCOMPARE(memoLines(reportMemo()), lines);
        reportMemo().selectAll();
        reportMemo().copy();
        QCOMPARE(QApplication::clipboard()->text(), textOfLines(lines));

        QTextCursor cursor(reportMemo().document()->findBlockByNumber(0));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(" and more");
        QCOMPARE(lineFormats(reportMemo(), 0).size(), 1);
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.deleteChar();
        QVERIFY(lineFormats(reportMemo(), 0).isEmpty());
        QCOMPARE(lineFormats(reportMemo(), 1).size(), 1);
    }

    // Lines far down a long log have their look once they are scrolled into view.
    void linesScrolledIntoViewHaveTheirLook() {
        QStringList lines;
        for (int i = 1; i <= 2000; ++i) {
            lines << QString("// /p/p.sma(%1) : warning 217: loose indentation").arg(i);
        }
        lines << "// 2000 Warnings.";
        windows().report().showReport();
        QVERIFY(QTest::qWaitForWindowExposed(&windows().report()));
        windows().report().setMemoText(textOfLines(lines));
        QTRY_VERIFY(!windows().report().memoFilling());  // a long log goes in a slice at a time
        reportMemo().moveCursor(QTextCursor::End);
        const QList<QTextLayout::FormatRange> formats = lineFormats(reportMemo(), 2000);
        QCOMPARE(formats.size(), 1);
        QCOMPARE(formats[0].format.fontWeight(), int(QFont::Bold));
        QCOMPARE(lineFormats(reportMemo(), 1999).value(0).format.foreground().color(), kAmber);
    }

    // After a compile of pasted source, a double click on a message about its file selects the
    // lines named, counted as the file has them (Shift+Enter's break is a line break there too),
    // and gives the source editor the focus. Messages about other files, counts and lines past
    // the end select nothing (the include, not there, gives the source view's message box).
    void doubleClickOnAMessageSelectsTheSourceLines_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("aboutTheSource");
        QTest::addColumn<QString>("selected");
        QTest::newRow("first line")
            << "(1) : error 017: undefined symbol \"x\"" << true << "line one";
        QTest::newRow("after a Shift+Enter break")
            << "(3) : warning 217: loose indentation" << true << "line three";
        QTest::newRow("last line")
            << "(4) : fatal error 100: cannot read from file: \"h\"" << true << "line four";
        QTest::newRow("statement over lines")
            << "(2 -- 3) : warning 209: function \"f\" should return a value" << true
            << "line two\u2028line three";
        QTest::newRow("range past the end")
            << "(4 -- 9) : error 001: expected token" << true << "line four";
        QTest::newRow("line past the end") << "(5) : error 001: expected token" << true << "";
        QTest::newRow("no line") << "(0) : error 001: expected token" << true << "";
        QTest::newRow("include") << "(1) : error 017: undefined symbol \"x\"" << false << "";
    }
    void doubleClickOnAMessageSelectsTheSourceLines() {
        QFETCH(QString, message);
        QFETCH(bool, aboutTheSource);
        QFETCH(QString, selected);
        const RecordedMessageBoxes boxes;
        const QString file =
            aboutTheSource ? inProgramFolder("jump.sma") : inProgramFolder("include/jump.inc");
        compilerPrints({file + message, "1 Error."});
        windows().mainControl<QLineEdit>("Edit1").setText("jump");
        sourceEditor().setPlainText("line one\nline two\u2028line three\nline four");
        windows().mainControl<QPushButton>("BitBtn4").click();
        windows().main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&windows().main()));

        const int messageLine = reportLineWith(file + message);
        QVERIFY2(messageLine >= 0, qPrintable(memoLines(reportMemo()).join('\n')));
        doubleClickReportLine(messageLine);
        QCOMPARE(sourceEditor().textCursor().selectedText(), selected);
        if (!selected.isEmpty()) {
            QTRY_COMPARE(QApplication::focusWidget(), &sourceEditor());
            // The start of the lines is where the cursor stands, so their beginning shows.
            QCOMPARE(sourceEditor().textCursor().position(),
                     sourceEditor().textCursor().selectionStart());
        }

        // The count line leads nowhere, and the cursor stays where the message put it.
        const int before = sourceEditor().textCursor().position();
        doubleClickReportLine(reportLineWith("1 Error."));
        QCOMPARE(sourceEditor().textCursor().selectedText(), selected);
        QCOMPARE(sourceEditor().textCursor().position(), before);
    }

    // Enter on a message about the pasted source does what a double click does; elsewhere it
    // starts a new line in the log as before.
    void enterOnAMessageSelectsTheSourceLinesToo() {
        compilerPrints({inProgramFolder("jump.sma") + "(2) : error 017: undefined symbol \"x\""});
        windows().mainControl<QLineEdit>("Edit1").setText("jump");
        sourceEditor().setPlainText("line one\nline two");
        windows().mainControl<QPushButton>("BitBtn4").click();
        windows().report().showReport();
        QVERIFY(QTest::qWaitForWindowExposed(&windows().report()));
        const QString log = reportMemo().toPlainText();

        reportMemo().setFocus();
        reportMemo().setTextCursor(
            QTextCursor(reportMemo().document()->findBlockByNumber(reportLineWith("error 017"))));
        QTest::keyClick(&reportMemo(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(sourceEditor().textCursor().selectedText(), QString("line two"));
        QCOMPARE(reportMemo().toPlainText(), log);
    }

    // A chosen file compiles from a copy at the same place as pasted source would, but its lines
    // are not the source editor's: its messages open the chosen file in the source view instead.
    void messagesOfAChosenFileLeaveTheSourceEditor() {
        writeBytes(workFolder().path() / "jump.sma", "a\r\nb\r\n");
        compilerPrints({inProgramFolder("jump.sma") + "(1) : error 017: undefined symbol \"x\""});
        sourceEditor().setPlainText("line one\nline two");
        windows()
            .mainControl<FilenameEdit>("FilenameEdit1")
            .setText(QString::fromStdString(workFolder().file("jump.sma")));
        windows().mainControl<QPushButton>("BitBtn3").click();

        const int messageLine = reportLineWith("error 017");
        QVERIFY(messageLine >= 0);
        doubleClickReportLine(messageLine);
        QVERIFY(!sourceEditor().textCursor().hasSelection());
        const QString chosen =
            QDir::toNativeSeparators(QString::fromStdString(workFolder().file("jump.sma")));
        const auto isSourceView = [&](QWidget* window) {
            return window->isVisible() && window->windowTitle().startsWith(chosen + ", ");
        };
        QVERIFY(std::ranges::any_of(QApplication::topLevelWidgets(), isSourceView));
    }

    // The log's link to the pasted source goes with every copy of it, the show-log option's too,
    // and a later compile of a chosen file ends it.
    void theLinkTravelsWithTheLog() {
        compilerPrints({inProgramFolder("jump.sma") + "(2) : error 017: undefined symbol \"x\""});
        windows().mainControl<QLineEdit>("Edit1").setText("jump");
        sourceEditor().setPlainText("line one\nline two");
        windows().mainControl<QPushButton>("BitBtn4").click();

        windows().report().setMemoText("user's copy\n");
        windows().mainControl<QCheckBox>("CheckBox2").click();
        windows().mainControl<QCheckBox>("CheckBox2").click();
        doubleClickReportLine(reportLineWith("error 017"));
        QCOMPARE(sourceEditor().textCursor().selectedText(), QString("line two"));

        sourceEditor().moveCursor(QTextCursor::Start);
        windows().mainControl<QPushButton>("BitBtn3").click();
        doubleClickReportLine(reportLineWith("error 017"));
        QVERIFY(!sourceEditor().textCursor().hasSelection());
    }
};

QTEST_MAIN(CompileMessagesTest)
#include "compile_messages_test.moc"
