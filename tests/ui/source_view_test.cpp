// From a compiler message to its source: what the file names in a compile's messages stand for
// (the copy in the program folder for the picked file, includes for themselves), and the source
// view that a double click or Enter on a message opens: the file with its lines numbered,
// scrolled to and marking the message's lines, its caption, F8 and Shift+F8 through the log, and
// the message box for a file that cannot be read, and the message's explanation under it.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>
#include <algorithm>
#include <cstdlib>

#include "compile/compile_commands.h"
#include "tests/support/log_lines.h"
#include "ui/filename_edit.h"
#include "ui/memo_text.h"
#include "ui/message_sources.h"
#include "ui/source_text.h"
#include "ui/source_view.h"
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

namespace {

// The folder beside the work folder's files where the picked sources lie: a blank and Cyrillic.
const std::string kPickedFolder = "Плагины с пробелом";

// The source views that exist, shown or not.
QList<SourceView*> sourceViews() {
    QList<SourceView*> views;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<SourceView*>(window)) {
            views.append(view);
        }
    }
    return views;
}

bool anySourceViewShown() {
    return std::ranges::any_of(sourceViews(), [](SourceView* view) { return view->isVisible(); });
}

// Lines numbered from 1: "line N".
std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    return text;
}

// Fatal error 111 explained, in Russian and in English.
const QString kUserErrorRussian =
    "Директива #error в коде или в include остановила компиляцию со своим текстом. Обычно "
    "include требует более новую версию AMX Mod X или определённый модуль. Прочитайте текст "
    "сообщения: он говорит, что нужно.";
const QString kUserErrorEnglish =
    "An #error directive in the code or an include stopped the compile with its own text. "
    "Usually an include requires a newer AMX Mod X or a certain module. Read the message's "
    "text: it says what is needed.";

}  // namespace

class SourceViewTest : public WindowTest {
    Q_OBJECT

    QPlainTextEdit& reportMemo() { return windows().reportControl<QPlainTextEdit>("Memo1"); }

    std::filesystem::path pickedFolder() const {
        return workFolder().path() / std::filesystem::u8path(kPickedFolder);
    }
    std::string picked(const std::string& name) const {
        return utf8(pickedFolder() / std::filesystem::u8path(name));
    }
    // What the file names in the messages of the compile of the editor text stand for.
    MessageSources sourcesOf(const std::string& editorText) const {
        const ProgramFolder folder(programFolder().folder());
        return MessageSources(folder, PickedSource(folder, editorText));
    }
    // A path written with PROGRAM/ (the program folder given) or PICKED/ at its start, as the
    // platform writes it.
    QString expanded(const QString& path, const TempFolder& program) const {
        QString full = path;
        full.replace("PROGRAM/", QString::fromStdString(program.folder()));
        full.replace("PICKED/", QString::fromStdString(picked("")));
        return QDir::toNativeSeparators(full);
    }

    // Compiles the picked file through the main window's compile button.
    void compilePicked(const std::string& name) {
        windows()
            .mainControl<FilenameEdit>("FilenameEdit1")
            .setText(QString::fromStdString(picked(name)));
        windows().mainControl<QPushButton>("BitBtn3").click();
    }
    int reportLineWith(const QString& text) { return memoLineWith(reportMemo(), text); }
    void showReport() {
        windows().report().showReport();
        QVERIFY(QTest::qWaitForWindowExposed(&windows().report()));
    }
    void doubleClickReportLine(int line) {
        showReport();
        QTest::mouseDClick(reportMemo().viewport(), Qt::LeftButton, {},
                           pointOnLine(reportMemo(), line));
    }
    void enterOnReportLine(int line) {
        showReport();
        reportMemo().setFocus();
        reportMemo().setTextCursor(QTextCursor(reportMemo().document()->findBlockByNumber(line)));
        QTest::keyClick(&reportMemo(), Qt::Key_Return);
    }
    // The one source view; fails the test when there is none or more.
    SourceView& view() {
        const QList<SourceView*> views = sourceViews();
        if (views.size() != 1) {
            throw std::logic_error("source views: " + std::to_string(views.size()));
        }
        return *views.front();
    }
    SourceText& viewText() { return *view().findChild<SourceText*>("Memo1"); }
    QString viewMessage() { return view().findChild<QLabel*>("Label1")->text(); }
    QString caption(const std::string& file, int line) {
        return QDir::toNativeSeparators(QString::fromStdString(file)) + ", строка " +
               QString::number(line);
    }
    void pressInView(QKeySequence key) {
        view().activateWindow();
        QTRY_VERIFY(view().isActiveWindow());
        QTest::keySequence(&viewText(), key);
    }

    void prepare() override {
        placeStandInCompiler(programFolder());
        std::filesystem::create_directories(pickedFolder());
    }

private slots:
    // Each row compiles PICKED/p.sma (or pasted source) with the stand-in in a program folder
    // whose name holds Cyrillic letters, then takes the log line given (PROGRAM/ and PICKED/
    // written out) or, when none is given, the compile's first message, and asks where it leads.
    // No window takes part.
    void messagesLeadToTheFilesTheUserKnows_data() {
        QTest::addColumn<QByteArray>("source");   // PICKED/p.sma's bytes
        QTest::addColumn<QString>("editorText");  // the file-name editor's text
        QTest::addColumn<QString>("logLine");     // empty: the compile's first message
        QTest::addColumn<QString>("file");        // "" when the line leads nowhere
        QTest::addColumn<int>("firstLine");
        QTest::addColumn<int>("lastLine");
        const QString pickedFull = "PICKED/p.sma";

        QTest::newRow("the copy stands for the picked file")
            << QByteArray("\r\n\r\n#error here\r\n") << pickedFull << ""
            << "PICKED/p.sma" << 3 << 3;
        QTest::newRow("picked by a name relative to the current directory")
            << QByteArray("#error here\r\n") << QString::fromStdString(kPickedFolder + "/p.sma")
            << ""
            << "PICKED/p.sma" << 1 << 1;
        QTest::newRow("picked in double quotes")
            << QByteArray("\r\n#warning w\r\n") << "\"" + pickedFull + "\""
            << ""
            << "PICKED/p.sma" << 2 << 2;
        // The compiler finds it through the -i folder, which is the picked file's folder.
        QTest::newRow("an include beside the picked file")
            << QByteArray("#include \"beside\"\r\n") << pickedFull << ""
            << "PICKED/beside.inc" << 2 << 2;
        QTest::newRow("an include in the program folder's include/")
            << QByteArray("#include <shared>\r\n") << pickedFull << ""
            << "PROGRAM/include/shared.inc" << 1 << 1;
        QTest::newRow("an include beside the copy, in the program folder")
            << QByteArray("#include \"local\"\r\n") << pickedFull << ""
            << "PROGRAM/local.inc" << 3 << 3;
        // Behind a Windows-1251 message text the line is no UTF-8, so the log shows the path's
        // UTF-8 bytes as Windows-1251 letters (on Windows the path is in 1251 bytes anyway).
        QTest::newRow("a message text in Windows-1251")
            << QByteArray("#error \xCE\xF8\xE8\xE1\xEA\xE0\r\n") << pickedFull << ""
            << "PICKED/p.sma" << 1 << 1;
        QTest::newRow("an include beside the picked file, behind a Windows-1251 message text")
            << QByteArray("#include \"beside1251\"\r\n") << pickedFull << ""
            << "PICKED/beside1251.inc" << 3 << 3;
        QTest::newRow("an include with a Cyrillic name, behind a Windows-1251 message text")
            << QByteArray("#include \"общий\"\r\n") << pickedFull << ""
            << "PICKED/общий.inc" << 1 << 1;
        QTest::newRow("pasted source: the copy is itself")
            << QByteArray() << "\"PROGRAM/pasted.sma\""
            << ""
            << "PROGRAM/pasted.sma" << 2 << 2;

        QTest::newRow("a path the log names that does not exist")
            << QByteArray("#error here\r\n") << pickedFull
            << "// PROGRAM/gone/gone.inc(4) : warning 213: tag mismatch"
            << "PROGRAM/gone/gone.inc" << 4 << 4;
        QTest::newRow("a statement over several lines")
            << QByteArray("#error here\r\n") << pickedFull
            << "// PROGRAM/p.sma(3 -- 5) : warning 209: function \"f\" should return a value"
            << "PICKED/p.sma" << 3 << 5;
        QTest::newRow("a relative name is in the compiler's folder")
            << QByteArray("#error here\r\n") << pickedFull
            << "// other.inc(2) : error 017: undefined symbol \"x\""
            << "PROGRAM/other.inc" << 2 << 2;
        QTest::newRow("line 0") << QByteArray("#error here\r\n") << pickedFull
                                << "// PROGRAM/p.sma(0) : fatal error 100: cannot read from file"
                                << "" << 0 << 0;
        QTest::newRow("a count") << QByteArray("#error here\r\n") << pickedFull << "// 1 Error."
                                 << "" << 0 << 0;
        QTest::newRow("not behind the compiler's prefix")
            << QByteArray("#error here\r\n") << pickedFull
            << "PROGRAM/p.sma(1) : error 017: undefined symbol \"x\""
            << "" << 0 << 0;
    }
    void messagesLeadToTheFilesTheUserKnows() {
        QFETCH(QByteArray, source);
        QFETCH(QString, editorText);
        QFETCH(QString, logLine);
        QFETCH(QString, file);
        QFETCH(int, firstLine);
        QFETCH(int, lastLine);
        const TempFolder program("программа brassmill");
        layOutProgramFolder(program.path(), STAND_IN_COMPILER, COMPILER_LIBRARY);
        writeBytes(pickedFolder() / "p.sma", source.toStdString());
        writeBytes(pickedFolder() / "beside.inc", "\r\n#warning beside\r\n");
        const std::string windows1251Warning = "#warning \xE2\xED\xE8\xEC\xE0\xED\xE8\xE5\r\n";
        writeBytes(pickedFolder() / "beside1251.inc", "\r\n\r\n" + windows1251Warning);
        writeBytes(pickedFolder() / std::filesystem::u8path("общий.inc"), windows1251Warning);
        writeBytes(program.path() / "include" / "shared.inc", "#warning shared\r\n");
        writeBytes(program.path() / "local.inc", "\r\n\r\n#warning local\r\n");
        writeBytes(program.path() / "pasted.sma", "\r\n#error pasted\r\n");

        const std::string text = expanded(editorText, program).toStdString();
        LineListLog log;
        const ProgramFolder folder(program.folder());
        const PickedSource picked(folder, text);
        QVERIFY(runCompilePreparation({folder, Banner::Long, picked}, log).logReady());
        const MessageSources sources(folder, picked);

        QString line = expanded(logLine, program);
        if (logLine.isEmpty()) {
            for (const std::string& logged : log.lines) {
                if (compilerMessage(QString::fromStdString(logged))) {
                    line = QString::fromStdString(logged);
                    break;
                }
            }
            QVERIFY2(!line.isEmpty(), "the compile logged no message");
        }
        const std::optional<SourcePlace> place = sources.placeOf(line);
        QCOMPARE(place.has_value(), !file.isEmpty());
        if (place) {
            QCOMPARE(place->file, expanded(file, program));
            QCOMPARE(place->firstLine, firstLine);
            QCOMPARE(place->lastLine, lastLine);
        }
    }

    // A double click and Enter on a message both open the view on the picked file, scrolled to
    // and marking the line, with the message and a caption of the path and the line. Enter there
    // starts no new line in the log.
    void aMessageOpensTheView_data() {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("double click") << false;
        QTest::newRow("Enter") << true;
    }
    void aMessageOpensTheView() {
        QFETCH(bool, byEnter);
        std::string source = numberedLines(400);
        source.replace(source.find("line 300\r\n"), 10, "#error here\r\n");
        writeBytes(pickedFolder() / "far.sma", source);
        compilePicked("far.sma");
        QVERIFY(sourceViews().isEmpty());

        const QString log = reportMemo().toPlainText();
        const int messageLine = reportLineWith("user error: here");
        QVERIFY(messageLine >= 0);
        if (byEnter) {
            enterOnReportLine(messageLine);
        } else {
            doubleClickReportLine(messageLine);
        }
        QCOMPARE(reportMemo().toPlainText(), log);

        QVERIFY(QTest::qWaitForWindowExposed(&view()));
        QCOMPARE(view().windowTitle(), caption(picked("far.sma"), 300));
        QCOMPARE(viewMessage(), QString("fatal error 111: user error: here"));
        QCOMPARE(viewText().blockCount(), 401);  // the line break at the end starts one more
        QCOMPARE(viewText().document()->findBlockByNumber(298).text(), QString("line 299"));
        QCOMPARE(viewText().markedLines(), QList<int>{300});
        QCOMPARE(viewText().textCursor().blockNumber(), 299);
        // Scrolled to it, to the middle of the view, so the lines before it show too.
        const QRect lineArea = viewText().cursorRect();
        const QRect visible = viewText().viewport()->rect();
        QVERIFY(visible.contains(lineArea));
        QVERIFY2(std::abs(lineArea.center().y() - visible.center().y()) < visible.height() / 4,
                 qPrintable(
                     QString("line at %1 of %2").arg(lineArea.center().y()).arg(visible.height())));
        QVERIFY(viewText().verticalScrollBar()->value() > 0);
        QTRY_COMPARE(QApplication::focusWidget(), &viewText());

        // Read-only: typing and pasting change nothing.
        const QString shown = viewText().toPlainText();
        QTest::keyClicks(&viewText(), "xyz");
        QTest::keyClick(&viewText(), Qt::Key_Delete);
        QTest::keyClick(&viewText(), Qt::Key_Return);
        QCOMPARE(viewText().toPlainText(), shown);
    }

    // Enter on a line that is no message still starts a new line in the editable log.
    void enterElsewhereStartsANewLine() {
        windows().report().setMemoText("// 1 Error.\n// p.sma(0) : error 001: x\n");
        enterOnReportLine(0);
        enterOnReportLine(2);
        QCOMPARE(memoLines(reportMemo()),
                 QStringList({"", "// 1 Error.", "", "// p.sma(0) : error 001: x"}));
        QVERIFY(sourceViews().isEmpty());
    }

    // The lines are the compiler's: split at LF only, so a lone CR does not move the numbers,
    // and Windows-1251 text and a UTF-8 byte-order mark read as the log reads them.
    void theLinesAreTheCompilersLines() {
        writeBytes(pickedFolder() / "cr.sma",
                   "\xEF\xBB\xBF// привет\r\na\rb\r\n\r\n#error here\r\n");
        writeBytes(pickedFolder() / "ansi.sma", "// \xEF\xF0\xE8\xE2\xE5\xF2\r\n#error here\r\n");
        compilePicked("cr.sma");
        doubleClickReportLine(reportLineWith("user error"));
        QCOMPARE(viewText().markedLines(), QList<int>{4});
        QCOMPARE(viewText().document()->findBlockByNumber(0).text(), QString("// привет"));
        QCOMPARE(viewText().document()->findBlockByNumber(1).text(), QString("a b"));
        QCOMPARE(viewText().textCursor().block().text(), QString("#error here"));

        compilePicked("ansi.sma");
        doubleClickReportLine(reportLineWith("user error"));
        QCOMPARE(viewText().document()->findBlockByNumber(0).text(), QString("// привет"));
        QCOMPARE(viewText().textCursor().block().text(), QString("#error here"));
    }

    // A second message reuses the one view; an include shows as itself; a statement over several
    // lines marks them all; a warning is marked in another colour than an error.
    void aSecondMessageReusesTheView() {
        writeBytes(pickedFolder() / "two.sma",
                   "#include \"beside\"\r\nnew Float:x\r\n#error here\r\n");
        writeBytes(pickedFolder() / "beside.inc", "\r\n\r\n#warning careful\r\n");
        compilePicked("two.sma");
        doubleClickReportLine(reportLineWith("user warning"));
        QCOMPARE(view().windowTitle(), caption(picked("beside.inc"), 3));
        const QColor warningMark =
            viewText().extraSelections().value(0).format.background().color();
        SourceView* const first = &view();
        const QPoint movedTo = view().pos() + QPoint(30, 20);
        view().move(movedTo);
        doubleClickReportLine(reportLineWith("user error"));
        QCOMPARE(sourceViews().size(), 1);
        QCOMPARE(&view(), first);
        QCOMPARE(view().pos(), movedTo);
        QCOMPARE(view().windowTitle(), caption(picked("two.sma"), 3));
        QCOMPARE(viewText().markedLines(), QList<int>{3});
        QVERIFY(viewText().extraSelections().value(0).format.background().color() != warningMark);

        // The file is read again each time: an edit since shows.
        writeBytes(pickedFolder() / "two.sma",
                   "#include \"beside\"\r\nnew Float:y\r\n#error here\r\n");
        doubleClickReportLine(reportLineWith("user error"));
        QCOMPARE(viewText().document()->findBlockByNumber(1).text(), QString("new Float:y"));

        // Only the lines the file has are marked (the line break at its end starts line 4).
        windows().report().setMemoText(
            QString::fromStdString("// " + programFolder().file("two.sma") +
                                   "(2 -- 9) : warning 209: x\n// " +
                                   programFolder().file("two.sma") + "(7) : error 001: y\n"),
            QString(), sourcesOf(picked("two.sma")));
        doubleClickReportLine(0);
        QCOMPARE(viewText().markedLines(), QList<int>({2, 3, 4}));
        QCOMPARE(viewMessage(), QString("warning 209: x"));
        doubleClickReportLine(1);
        QVERIFY(viewText().markedLines().isEmpty());
        QCOMPARE(view().windowTitle(), caption(picked("two.sma"), 7));
    }

    // F8 and Shift+F8 in the view go to the log's next and previous message that leads to a
    // line, and the log's cursor follows; past either end they stay.
    void f8AndShiftF8StepThroughTheLog() {
        writeBytes(pickedFolder() / "steps.sma",
                   "#warning one\r\n#include \"beside\"\r\n\r\n#error four\r\n");
        writeBytes(pickedFolder() / "beside.inc", "\r\n#warning two\r\n");
        compilePicked("steps.sma");
        const std::string file = picked("steps.sma");
        const std::string include = picked("beside.inc");

        doubleClickReportLine(reportLineWith("user warning: one"));
        QCOMPARE(view().windowTitle(), caption(file, 1));
        pressInView(QKeySequence(Qt::Key_F8));
        QCOMPARE(view().windowTitle(), caption(include, 2));
        QCOMPARE(reportMemo().textCursor().blockNumber(), reportLineWith("user warning: two"));
        pressInView(QKeySequence(Qt::Key_F8));
        QCOMPARE(view().windowTitle(), caption(file, 4));
        QCOMPARE(viewMessage(), QString("fatal error 111: user error: four"));
        QCOMPARE(viewText().markedLines(), QList<int>{4});
        pressInView(QKeySequence(Qt::Key_F8));  // the last one: it stays
        QCOMPARE(view().windowTitle(), caption(file, 4));
        pressInView(QKeySequence(Qt::SHIFT | Qt::Key_F8));
        QCOMPARE(view().windowTitle(), caption(include, 2));
        pressInView(QKeySequence(Qt::SHIFT | Qt::Key_F8));
        pressInView(QKeySequence(Qt::SHIFT | Qt::Key_F8));  // the first one: it stays
        QCOMPARE(view().windowTitle(), caption(file, 1));
        QCOMPARE(reportMemo().textCursor().blockNumber(), reportLineWith("user warning: one"));

        // A new log starts from its beginning; Escape closes the view.
        compilePicked("steps.sma");
        pressInView(QKeySequence(Qt::Key_F8));
        QCOMPARE(view().windowTitle(), caption(file, 1));
        pressInView(QKeySequence(Qt::Key_Escape));
        QVERIFY(!view().isVisible());
    }

    // The message's explanation shows under it, above the text, in the interface language, with
    // what the author's own files add after it (asked about the file the user picked, not the
    // copy the compiler read); a message without one leaves no gap.
    void theExplanationShowsUnderTheMessage() {
        writeBytes(pickedFolder() / "why.sma", "\r\n#warning there\r\n#error here\r\n");
        compilePicked("why.sma");
        doubleClickReportLine(reportLineWith("user error"));
        auto& explanation = *view().findChild<QLabel*>("Label3");
        QVERIFY(explanation.isVisible());
        QCOMPARE(explanation.text(), kUserErrorRussian);
        QVERIFY(explanation.y() > view().findChild<QLabel*>("Label1")->geometry().bottom());
        QVERIFY(explanation.geometry().bottom() < viewText().y());

        auto& list = windows().mainControl<QComboBox>("ComboBox1");
        list.setCurrentIndex(1);
        windows().main().ComboBox1Change();
        QCOMPARE(explanation.text(), kUserErrorEnglish);

        doubleClickReportLine(reportLineWith("user warning"));  // 237: none
        QVERIFY(!explanation.isVisible());
        QCOMPARE(view().findChild<QLabel*>("Label1")->text(),
                 QString("warning 237: user warning: there"));

        MessageSources sources = sourcesOf(picked("why.sma"));
        std::string askedFile;
        int askedLine = 0;
        sources.setContextExplainer([&](int, const std::vector<std::string>&,
                                        const std::string& file, int line, std::size_t) {
            askedFile = file;
            askedLine = line;
            return std::string("Line 1 is empty.");
        });
        windows().report().setMemoText(
            QString::fromStdString("// " + programFolder().file("why.sma") +
                                   "(3) : fatal error 111: user error: here\n"),
            QString(), sources);
        doubleClickReportLine(0);
        QVERIFY(explanation.isVisible());
        QCOMPARE(explanation.text(), kUserErrorEnglish + "\nLine 1 is empty.");
        QCOMPARE(QString::fromStdString(askedFile),
                 QDir::toNativeSeparators(QString::fromStdString(picked("why.sma"))));
        QCOMPARE(askedLine, 3);
    }

    // The view's texts follow the interface language, also once it is open.
    void theTextsFollowTheLanguage() {
        writeBytes(pickedFolder() / "lang.sma", "\r\n#error here\r\n");
        compilePicked("lang.sma");
        doubleClickReportLine(reportLineWith("user error"));
        QCOMPARE(view().findChild<QLabel*>("Label2")->text(),
                 QString("F8 — следующее сообщение, Shift+F8 — предыдущее"));
        auto& list = windows().mainControl<QComboBox>("ComboBox1");
        list.setCurrentIndex(1);
        windows().main().ComboBox1Change();
        const QString path = QDir::toNativeSeparators(QString::fromStdString(picked("lang.sma")));
        QCOMPARE(view().windowTitle(), path + ", line 2");
        QCOMPARE(view().findChild<QLabel*>("Label2")->text(),
                 QString("F8: next message, Shift+F8: previous message"));

        RecordedMessageBoxes boxes;
        std::filesystem::remove(pickedFolder() / "lang.sma");
        doubleClickReportLine(reportLineWith("user error"));
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes[0].text,
                 "Cannot read file \"" + path + "\".\nThe file does not exist.");
    }

    // A file that cannot be read gives one message box, owned by the window the request came
    // from, and nothing else: no view, or the view as it was.
    void aFileThatCannotBeReadGivesAMessageBox_data() {
        QTest::addColumn<bool>("viewOpenBefore");
        QTest::newRow("no view yet") << false;
        QTest::newRow("the view open on another file") << true;
    }
    void aFileThatCannotBeReadGivesAMessageBox() {
        QFETCH(bool, viewOpenBefore);
        writeBytes(pickedFolder() / "bad.sma", "#warning first\r\n#include \"folder\"\r\n");
        // The include search takes a folder for no file; the log may still name one.
        std::filesystem::create_directory(pickedFolder() / "folder.inc");
        writeBytes(pickedFolder() / "gone.sma", "#error here\r\n");
        compilePicked("bad.sma");
        const std::string folderLine = "// " + picked("folder.inc") + "(1) : error 001: x";
        windows().report().setMemoText(
            reportMemo().toPlainText() + QString::fromStdString(folderLine) + "\n", QString(),
            sourcesOf(picked("bad.sma")));
        if (viewOpenBefore) {
            doubleClickReportLine(reportLineWith("user warning"));
            QVERIFY(view().isVisible());
        }

        RecordedMessageBoxes boxes;
        doubleClickReportLine(reportLineWith("error 001: x"));
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes[0].owner, &windows().report());
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
        const QString folderPath =
            QDir::toNativeSeparators(QString::fromStdString(picked("folder.inc")));
        QVERIFY2(
            boxes.boxes[0].text.startsWith("Не удается прочитать файл \"" + folderPath + "\".\n"),
            qPrintable(boxes.boxes[0].text));
        if (viewOpenBefore) {
            QCOMPARE(view().windowTitle(), caption(picked("bad.sma"), 1));
            QCOMPARE(viewText().markedLines(), QList<int>{1});
        } else {
            QVERIFY(!anySourceViewShown());
        }

        // A picked file gone since its compile: its copy does not stand in for it.
        compilePicked("gone.sma");
        std::filesystem::remove(pickedFolder() / "gone.sma");
        enterOnReportLine(reportLineWith("user error"));
        QCOMPARE(boxes.boxes.size(), std::size_t{2});
        QCOMPARE(boxes.boxes[1].text,
                 "Не удается прочитать файл \"" +
                     QDir::toNativeSeparators(QString::fromStdString(picked("gone.sma"))) +
                     "\".\nФайл не найден.");
        if (!viewOpenBefore) {
            QVERIFY(!anySourceViewShown());
        }
    }
};

QTEST_MAIN(SourceViewTest)
#include "source_view_test.moc"
