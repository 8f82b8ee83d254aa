// The compile commands behind the main window's buttons, with the stand-in compiler in a program
// folder of the test's own: what is shown, copied and saved, and what stays untouched.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "compile/run/compile_log.h"
#include "compile/text/windows_1251.h"
#include "tests/support/log_lines.h"
#include "ui/filename_edit.h"
#include "ui/memo_text.h"
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

namespace {

// Drives the main window's compile buttons as a user would and checks what each click leaves in
// the main log, the report window, the message boxes and on disk. A test sets the options, names a
// source or pastes one, clicks, and compares, since a click returns only once its command has
// ended. Two folders matter: the program folder takes the compiler, its settings, the record file
// and the compiled plugins, while the working folder takes the chosen sources and logs.txt.
// Options and inputs must be set before the click, and the message recorder must be in place by
// then too.
const QString kCouldNotFind = "// Could not find amxxpc.exe";
const std::string kSource = "#include <amxmodx>\r\n\r\npublic plugin_init() {}\r\n";

}  // namespace

// Qt Test runs each private slot as a test, except the ones ending in _data, which fill the rows
// for the slot of the same name. The helpers above the slots stay out of that section so that they
// are not run as tests.
class CompileCommandsTest : public WindowTest {
    Q_OBJECT

    std::unique_ptr<RecordedMessageBoxes> boxes_;

    // Both windows have a control named Memo1, so this reads the main window's log and
    // reportLines() the report's copy. Each call reads the control afresh; a test that needs one
    // fixed state keeps the returned list.
    QStringList log() { return memoLines(windows().mainControl<QPlainTextEdit>("Memo1")); }
    QStringList reportLines() {
        return memoLines(windows().reportControl<QPlainTextEdit>("Memo1"));
    }
    QPushButton& button(const char* name) { return windows().mainControl<QPushButton>(name); }
    QCheckBox& checkBox(const char* name) { return windows().mainControl<QCheckBox>(name); }
    FilenameEdit& fileNameEditor() { return windows().mainControl<FilenameEdit>("FilenameEdit1"); }
    // The log file belongs to the working folder, not to the program folder where compile.dat and
    // compiled/ are looked for.
    std::filesystem::path logFile() { return workFolder().path() / "logs.txt"; }

    // A source file in the working directory, named in the file-name editor.
    void chooseSource(const std::string& name = "hello.sma") {
        writeBytes(workFolder().path() / name, kSource);
        // The path goes in without quotes here, while compilesAsTheCompilerSays() puts it in
        // quotes, so the tests cover both ways of naming a file.
        fileNameEditor().setText(QString::fromStdString(workFolder().file(name)));
    }
    // CheckBox2 is the option to show and CheckBox1 the option to save, the reverse of the
    // parameter order.
    void setOptions(bool show, bool save) {
        checkBox("CheckBox2").setChecked(show);
        checkBox("CheckBox1").setChecked(save);
        // With the report hidden beforehand, a later isVisible() tells what the command did and
        // not what was on the screen before it.
        windows().report().hide();
    }
    void fillReport(const QString& text) {
        windows().reportControl<QPlainTextEdit>("Memo1").setPlainText(text);
    }

    // Every run gets a new recorder, so the counts of boxes in a test start from zero. The
    // compiler goes into the program folder here, and a test that needs it changed or gone does
    // that afterwards.
    void prepare() override {
        boxes_ = std::make_unique<RecordedMessageBoxes>();
        placeStandInCompiler(programFolder());
    }
    void tidy() override { boxes_.reset(); }

private slots:
    void hiddenButtonsAreHidden() {
        // isVisibleTo() asks whether the button would be seen if the main window were shown, so
        // this holds without showing the window. Plain isVisible() would be false for all three
        // buttons while the window is hidden.
        QVERIFY(!button("BitBtn1").isVisibleTo(&windows().main()));
        QVERIFY(!button("BitBtn2").isVisibleTo(&windows().main()));
        QVERIFY(button("Button1").isVisibleTo(&windows().main()));
        QVERIFY(button("Button1").isEnabled());
    }

    // With the option to show checked or not, the report window gets the whole log; it is shown
    // only when asked, and logs.txt (replacing an older one) only when asked.
    void showCopyAndSaveFollowTheOptions_data() {
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("save");
        QTest::newRow("show and save") << true << true;
        QTest::newRow("show only") << true << false;
        QTest::newRow("save only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void showCopyAndSaveFollowTheOptions() {
        QFETCH(bool, show);
        QFETCH(bool, save);
        setOptions(show, save);
        // The old file is long on purpose: a save that wrote over its start without cutting it off
        // would leave a tail of o's, and a save nobody asked for would change it.
        writeBytes(logFile(), std::string(10000, 'o'));
        // The report starts with text no compile gives, so the later comparison with the log
        // passes only if the command filled the report, even in the rows where it stays hidden.
        fillReport("earlier");
        chooseSource();

        button("BitBtn3").click();

        const QStringList lines = log();
        // The size is checked before lines are taken by index; a failed QVERIFY2 leaves the test
        // and prints the log instead of reading past the end of the list.
        QVERIFY2(lines.size() > 8, qPrintable(lines.join('\n')));
        QCOMPARE(lines[0], kLongBannerTitle);
        QCOMPARE(lines[1], kLongBannerAuthors);
        QVERIFY(lines.contains("Название плагина: hello.sma"));
        QVERIFY(std::filesystem::exists(inProgramFolder("compiled/hello.amxx")));
        QCOMPARE(windows().report().isVisible(), show);
        QCOMPARE(reportLines(), lines);
        const auto saved = readBytes(logFile());
        QVERIFY(saved.has_value());
        if (save) {
            // This ties the file to the log on the screen, whatever the log says. The fixed bytes
            // that the file must hold are checked in compilesAsTheCompilerSays().
            QCOMPARE(*saved, compileLogFileBytes(utf8Lines(lines)));
        } else {
            QCOMPARE(*saved, std::string(10000, 'o'));
        }
        QVERIFY(boxes_->boxes.empty());
    }

    // A source picked in a folder with Cyrillic letters and a blank, compiled from another current
    // directory: the compiler's verdict reaches the log and logs.txt as it said it, only a
    // plugin it wrote and vouched for counts as compiled the next time.
    void compilesAsTheCompilerSays_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("helper");  // helper.inc beside the source, when not empty
        QTest::addColumn<QString>("settings");   // the stand-in's settings file
        QTest::addColumn<bool>("withLibrary");
        QTest::addColumn<bool>("stampBefore1980");
        // Consecutive log lines; {F} is the program folder, {S} the source folder, and a line
        // ending in "*" only starts so.
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QByteArray>("saved");  // bytes logs.txt holds among others
        QTest::addColumn<bool>("recorded");
        const QStringList sizes = {
            "// Header size:             80 bytes", "// Code size:               44 bytes",
            "// Data size:                0 bytes", "// Stack/heap size:      16384 bytes",
            "// Total requirements:   16508 bytes"};
        // The tail shared by both #error rows, appended after the fatal error's own line. The
        // separator is the platform's, because the log gives this path in native form, and {F}
        // already ends with one.
        const QStringList failed = {"// ", "// Compilation aborted.", "// 1 Error.",
                                    "// Could not locate output file {F}compiled" +
                                        QString(QDir::separator()) + "hello.amx (compile failed)."};
        // The directive is on the source's second line, hence the (2). The path in the log lies in
        // the program folder although the source was picked elsewhere, because the command
        // compiles a copy there.
        QTest::newRow("warning") << QByteArray("#include <amxmodx>\r\n#warning old call\r\n")
                                 << QByteArray() << "" << true << false
                                 << QStringList{"// {F}hello.sma(2) : warning 237: user warning: "
                                                "old call"} +
                                        sizes + QStringList{"// ", "// 1 Warning.", "// Done."}
                                 << QByteArray("// 1 Warning.\r\n// Done.\r\n") << true;
        // An error leaves nothing recorded, so the second click must compile again and give the
        // same lines. The star leaves the rest of the last line open.
        QTest::newRow("error") << QByteArray("#include <amxmodx>\r\n#bogus\r\n") << QByteArray()
                               << "" << true << false
                               << QStringList{"// {F}hello.sma(2) : error 031: unknown directive",
                                              "// ", "// 1 Error.",
                                              "// Could not locate output file *"}
                               << QByteArray("// 1 Error.\r\n") << false;
        QTest::newRow("library missing")
            << QByteArray("#include <amxmodx>\r\n") << QByteArray() << "" << false << false
            << QStringList{"______________________________________________",
                           "// compiler failed to instantiate: amxxpc32.*",
                           "___________________________________________"}
            << QByteArray("// compiler failed to instantiate: ") << false;
        // The include exists only beside the picked source, so finding it proves that folder is
        // searched. Its warning carries the {S} path, unlike hello.sma, which is named by its copy
        // under {F}.
        QTest::newRow("quoted include beside the source")
            << QByteArray("#include <amxmodx>\r\n#include \"helper\"\r\n")
            << QByteArray("#warning from the helper\r\n") << "" << true << false
            << QStringList{"// {S}helper.inc(1) : warning 237: user warning: from the helper"}
            << QByteArray("// 1 Warning.\r\n") << true;
        QTest::newRow("UTF-8 #error")
            << QByteArray("#error Устаревшая функция\r\n") << QByteArray() << "" << true << false
            << QStringList{"// {F}hello.sma(1) : fatal error 111: user error: Устаревшая функция"} +
                   failed
            << QByteArray(
                   "user error: \xD3\xF1\xF2\xE0\xF0\xE5\xE2\xF8\xE0\xFF "
                   "\xF4\xF3\xED\xEA\xF6\xE8\xFF\r\n")
            << false;
        // The same word as in the row above, but given as single bytes in the source. Both rows
        // must show it as readable Cyrillic in the log and hold the same bytes for it in logs.txt,
        // whichever encoding the source used.
        QTest::newRow("Windows-1251 #error")
            << QByteArray("#error \xD3\xF1\xF2\xE0\xF0\xE5\xE2\xF8\xE0\xFF\r\n") << QByteArray()
            << "" << true << false
            << QStringList{"// {F}hello.sma(1) : fatal error 111: user error: Устаревшая"} + failed
            << QByteArray("user error: \xD3\xF1\xF2\xE0\xF0\xE5\xE2\xF8\xE0\xFF\r\n") << false;
        // The expected lines are consecutive, so the closing rule must follow the banner directly,
        // with no "// Done." between them. Without that line the plugin does not count as
        // compiled, and the second click runs the compiler again.
        QTest::newRow("crash after writing")
            << QByteArray("#include <amxmodx>\r\n") << QByteArray() << "STAND_IN_CRASH=1\r\n"
            << true << false
            << QStringList{"______________________________________________"} + standInBannerLog() +
                   QStringList{"___________________________________________"}
            << QByteArray("// \r\n") << false;
        // The compile itself succeeds and says so, yet nothing is recorded for a source this old,
        // so the second click must not answer that it is already compiled.
        QTest::newRow("no stamp before 1980")
            << QByteArray("#include <amxmodx>\r\n") << QByteArray() << "" << true << true
            << QStringList{"// Done."} << QByteArray("// Done.\r\n") << false;
    }
    void compilesAsTheCompilerSays() {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, helper);
        QFETCH(QString, settings);
        QFETCH(bool, withLibrary);
        QFETCH(bool, stampBefore1980);
        QFETCH(QStringList, expected);
        QFETCH(QByteArray, saved);
        QFETCH(bool, recorded);
        setOptions(false, true);
        // The literal is UTF-8, and u8path() says so. A path built from a plain narrow string
        // would be read in the system's code page on Windows and could name another folder.
        const std::filesystem::path sources =
            workFolder().path() / std::filesystem::u8path("исходники с пробелом");
        std::filesystem::create_directory(sources);
        writeBytes(sources / "hello.sma", source.toStdString());
        if (!helper.isEmpty()) {
            writeBytes(sources / "helper.inc", helper.toStdString());
        }
        if (stampBefore1980) {
            const std::chrono::sys_seconds sys1975 =
                std::chrono::sys_days(std::chrono::year(1975) / 6 / 1);
            // last_write_time() takes the file clock's own time type, so the calendar date goes
            // from the system clock to the file clock and is then cast to that type's tick length.
            std::filesystem::last_write_time(
                sources / "hello.sma",
                std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
                    std::chrono::file_clock::from_sys(sys1975)));
        }
        // The file is written for an empty column too, so each row runs with exactly its own
        // settings and not with any that were there before.
        writeBytes(inProgramFolder("stand_in.cfg"), settings.toStdString());
        if (!withLibrary) {
            std::filesystem::remove(inProgramFolder(COMPILER_LIBRARY));
        }
        fileNameEditor().setText("\"" + qtPath(sources / "hello.sma") + "\"");
        const QString programPath = QString::fromStdString(programFolder().folder());
        // The separator is added here because qtPath() gives the folder without one, while the
        // program folder's text already ends in it. Both placeholders can then stand directly
        // before a file name.
        const QString sourceFolder = qtPath(sources) + QDir::separator();

        // The second click shows whether the first was recorded. In the "warning" row it is
        // skipped, so the loop passes through the skip branch once; in the "error" row both clicks
        // compile and both logs go through the full check.
        for (int compile = 0; compile < 2; ++compile) {
            button("BitBtn3").click();
            const QStringList lines = log();
            const bool skipped = lines.contains("// Already compiled.");
            QCOMPARE(skipped, compile == 1 && recorded);
            QVERIFY(boxes_->boxes.empty());
            // Checked before the skip is handled, because a skipped compile must save its short
            // log as well. A file left from the first click would fail here.
            QCOMPARE(readBytes(logFile()),
                     std::optional<std::string>(compileLogFileBytes(utf8Lines(lines))));
            // A skipped compile has no compiler output, so the expected lines cannot be in its
            // log.
            if (skipped) {
                continue;
            }
            const auto matchesAt = [&](qsizetype start) {
                for (qsizetype i = 0; i < expected.size(); ++i) {
                    // A copy, because replace() changes the text in place and the placeholders are
                    // needed again for the next start.
                    QString want = expected[i];
                    want.replace("{F}", programPath).replace("{S}", sourceFolder);
                    // The bound comes first, so a match begun near the end of the log stops before
                    // an index out of range. For a line ending in the star, the star is chopped
                    // off and only the start is compared.
                    if (start + i >= lines.size() ||
                        !(want.endsWith('*') ? lines[start + i].startsWith(want.chopped(1))
                                             : lines[start + i] == want)) {
                        return false;
                    }
                }
                return true;
            };
            bool found = false;
            for (qsizetype start = 0; start < lines.size() && !found; ++start) {
                found = matchesAt(start);
            }
            QVERIFY2(found, qPrintable(expected.join('\n') + "\n  not in\n" + lines.join('\n')));
            QVERIFY(readBytes(logFile())->find(saved.toStdString()) != std::string::npos);
            // Only reached when the compiler has run, so it also shows that a failed compile
            // leaves no record file behind on either pass.
            QCOMPARE(std::filesystem::exists(inProgramFolder("compile.dat")), recorded);
        }
    }

    // Without the compiler the log holds the banner and one line, and nothing else happens, even
    // with both options checked; pasted source is written before that check.
    void missingCompilerEndsTheCommand_data() {
        QTest::addColumn<bool>("pasted");
        QTest::newRow("chosen file") << false;
        QTest::newRow("pasted source") << true;
    }
    void missingCompilerEndsTheCommand() {
        QFETCH(bool, pasted);
        std::filesystem::remove(inProgramFolder("amxxpc.exe"));
        std::filesystem::create_directory(inProgramFolder("amxxpc.exe"));  // a folder is no file
        // Both options are on so that an unchanged report and an absent logs.txt come from the
        // missing compiler, not from the options.
        setOptions(true, true);
        fillReport("earlier");
        if (pasted) {
            windows().mainControl<QPlainTextEdit>("Memo2").setPlainText("code");
            button("BitBtn4").click();
            QVERIFY(std::filesystem::exists(inProgramFolder("Brassmill.sma")));
        } else {
            chooseSource();
            button("BitBtn3").click();
        }
        // The whole log is compared, not just searched, so any further line, such as one naming
        // the plugin, fails the test.
        QCOMPARE(log(), (QStringList{kLongBannerTitle, kLongBannerAuthors, kCouldNotFind}));
        QVERIFY(!windows().report().isVisible());
        QCOMPARE(reportLines(), QStringList{"earlier"});
        QVERIFY(!std::filesystem::exists(logFile()));
        QVERIFY(!std::filesystem::exists(inProgramFolder("compiled")));
    }

    // The first compile has to make the compiled folder. The second finds it there and must add
    // its plugin without emptying the folder or replacing it.
    void outputFolderIsCreatedOrLeftAlone() {
        setOptions(false, false);
        chooseSource();
        button("BitBtn3").click();
        QVERIFY(std::filesystem::is_directory(inProgramFolder("compiled")));

        writeBytes(inProgramFolder("compiled/other.amxx"), "kept");
        // Another name gives another plugin file, so its existence at the end can only come from
        // the second compile.
        chooseSource("second.sma");
        button("BitBtn3").click();
        QCOMPARE(readBytes(inProgramFolder("compiled/other.amxx")),
                 std::optional<std::string>("kept"));
        QVERIFY(std::filesystem::exists(inProgramFolder("compiled/second.amxx")));
    }

    // The unseen button: short banner, the compile, and nothing after it.
    void button1CompilesAndNeitherShowsNorSaves() {
        // Both options are checked to prove that this button pays no heed to them: the report
        // keeps its text and stays hidden, and no logs.txt appears.
        setOptions(true, true);
        fillReport("earlier");
        chooseSource();
        button("Button1").click();
        const QStringList lines = log();
        // value(0) gives an empty string for an empty log, so the comparison fails cleanly where
        // an index would stop the program.
        QCOMPARE(lines.value(0), kShortBannerTitle);
        QVERIFY(lines.contains("Название плагина: hello.sma"));
        QVERIFY(std::filesystem::exists(inProgramFolder("compiled/hello.amxx")));
        QVERIFY(!windows().report().isVisible());
        QCOMPARE(reportLines(), QStringList{"earlier"});
        QVERIFY(!std::filesystem::exists(logFile()));
    }

    // The visible compile buttons refuse to start on nothing, with the main window's own box.
    void nothingToCompileShowsABox_data() {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("BitBtn3") << "BitBtn3"
                                 << "Файл не выбран!"
                                 << "Не выбран файл для компиляции,пожалуйста будьте внимательны";
        QTest::newRow("BitBtn4")
            << "BitBtn4"
            << "Код не получен!"
            << "Поле,для ввода исходного кода пустое,пожалуйста будьте внимательны";
    }
    void nothingToCompileShowsABox() {
        QFETCH(QString, buttonName);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        setOptions(true, true);
        button(buttonName.toLatin1().constData()).click();
        QCOMPARE(boxes_->boxes.size(), 1u);
        const MessageBoxRequest& box = boxes_->boxes[0];
        // This notice belongs to the main window, unlike the error box in
        // logFileThatCannotBeWrittenShowsTheErrorBox(), which has no owner.
        QCOMPARE(box.owner, &windows().main());
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.caption, caption);
        QCOMPARE(box.text, text);
        // "Memo1" is the text the log holds before any command, so the refusal comes even before
        // the banner is written.
        QCOMPARE(log(), QStringList{"Memo1"});
        QVERIFY(!windows().report().isVisible());
        // The default plugin name must not be filled in when there is no code to name.
        QVERIFY(windows().mainControl<QLineEdit>("Edit1").text().isEmpty());
        QVERIFY(fileNameEditor().text().isEmpty());
        QVERIFY(!std::filesystem::exists(logFile()));
        QVERIFY(!std::filesystem::exists(inProgramFolder("Brassmill.sma")));
    }

    // Blanks are text: the compile starts and the core decides what a blank name gives. No
    // file has that name, and the error box says so, with the name as given.
    void blanksInTheFileNameEditorStartTheCompile() {
        setOptions(false, false);
        fileNameEditor().setText("   ");
        button("BitBtn3").click();
        QCOMPARE(log().value(0), kLongBannerTitle);
        QCOMPARE(boxes_->boxes.size(), 1u);
        // The box gives a full path that still ends in the three blanks: a separator, the blanks,
        // then the closing quote. Trimming the name anywhere on the way would break this.
        QVERIFY2(boxes_->boxes[0].text.startsWith("Cannot open file \"") &&
                     boxes_->boxes[0].text.contains(QDir::separator() + QString("   \". ")),
                 qPrintable(boxes_->boxes[0].text));
    }

    // Pasted source goes to the program folder under the plugin name (the default one when the
    // name is empty, shown in the editor), its quoted path into the file-name editor, and then
    // it is compiled.
    void pastedSourceIsWrittenNamedAndCompiled_data() {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("empty name") << ""
                                    << "Brassmill"
                                    << "Brassmill.sma";
        QTest::newRow("name with a blank") << "my plugin"
                                           << "my plugin"
                                           << "my plugin.sma";
        // Blanks are not an empty name, so the default does not step in and the file name is two
        // blanks followed by .sma.
        QTest::newRow("blanks only") << "  "
                                     << "  "
                                     << "  .sma";
        QTest::newRow("Cyrillic") << "плагин"
                                  << "плагин"
                                  << "плагин.sma";
    }
    void pastedSourceIsWrittenNamedAndCompiled() {
        QFETCH(QString, typedName);
        QFETCH(QString, shownName);
        QFETCH(QString, fileName);
        setOptions(true, false);
        windows().mainControl<QLineEdit>("Edit1").setText(typedName);
        windows().mainControl<QPlainTextEdit>("Memo2").setPlainText("line 1\nline 2");

        button("BitBtn4").click();

        QVERIFY(boxes_->boxes.empty());
        QCOMPARE(windows().mainControl<QLineEdit>("Edit1").text(), shownName);
        const std::string file = fileName.toStdString();
        // The memo's line break becomes CR LF in the file, and none is added after the last line.
        QCOMPARE(readBytes(inProgramFolder(file)), std::optional<std::string>("line 1\r\nline 2"));
        // The quotes let a name with a blank pass as one path, and the folder's text brings its
        // own separator.
        QCOMPARE(fileNameEditor().text(),
                 "\"" + QString::fromStdString(programFolder().folder()) + fileName + "\"");
        QVERIFY(log().contains("Название плагина: " + fileName));
        QVERIFY(windows().report().isVisible());
        QCOMPARE(reportLines(), log());
    }

    // A plugin name that is no plain file name ends the command before anything is written.
    void unusablePluginNameShowsTheErrorBox() {
        setOptions(true, true);
        // The name would lead out of the program folder. The command stops before the editor gets
        // a path and before the log gets its banner, which is why both are compared with their
        // first state below.
        windows().mainControl<QLineEdit>("Edit1").setText("../outside");
        windows().mainControl<QPlainTextEdit>("Memo2").setPlainText("code");
        button("BitBtn4").click();
        QCOMPARE(boxes_->boxes.size(), 1u);
        QCOMPARE(boxes_->boxes[0].caption, QString("Brassmill 1.0"));
        QCOMPARE(boxes_->boxes[0].icon, QMessageBox::Critical);
        QVERIFY(boxes_->boxes[0].text.startsWith("Cannot create file"));
        QVERIFY(fileNameEditor().text().isEmpty());
        QCOMPARE(log(), QStringList{"Memo1"});
        QVERIFY(!windows().report().isVisible());
    }

    // A source that cannot be copied (here: gone) ends the command in the error box, which names
    // it as given: nothing is compiled, shown or saved.
    void sourceThatCannotBeCopiedShowsTheErrorBox() {
        setOptions(true, true);
        const std::string missing = workFolder().file("gone.sma");
        fileNameEditor().setText(QString::fromStdString(missing));
        button("BitBtn3").click();
        QCOMPARE(boxes_->boxes.size(), 1u);
        QCOMPARE(boxes_->boxes[0].icon, QMessageBox::Critical);
        const QString start = "Cannot open file \"" + QString::fromStdString(missing) + "\". ";
        // The box must also give a reason: at least two characters have to follow the fixed start.
        QVERIFY2(boxes_->boxes[0].text.startsWith(start) &&
                     boxes_->boxes[0].text.size() > start.size() + 1,
                 qPrintable(boxes_->boxes[0].text));
        QVERIFY(!std::filesystem::exists(inProgramFolder("gone.sma")));
        QVERIFY(!std::filesystem::exists(inProgramFolder("compiled/gone.amxx")));
        QVERIFY(!std::filesystem::exists(inProgramFolder("compile.dat")));
        QVERIFY(!std::filesystem::exists(logFile()));
        QVERIFY(!windows().report().isVisible());
    }

    // A log file that cannot be written is the command's last step: the compile has run and the
    // report is shown and filled. The error box follows, the pointer is back, and the next
    // command works.
    void logFileThatCannotBeWrittenShowsTheErrorBox() {
        setOptions(true, true);
        // A folder with the log file's name makes opening it for writing fail on any platform,
        // without touching permissions.
        std::filesystem::create_directory(logFile());
        chooseSource();
        button("BitBtn3").click();

        QCOMPARE(boxes_->boxes.size(), 1u);
        const MessageBoxRequest& box = boxes_->boxes[0];
        QCOMPARE(box.caption, QString("Brassmill 1.0"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.owner, nullptr);
        QVERIFY2(box.text.startsWith("Cannot create file \"") && box.text.contains("logs.txt\""),
                 qPrintable(box.text));
        QVERIFY(box.text.endsWith('.'));
        QVERIFY(windows().report().isVisible());
        QCOMPARE(reportLines(), log());
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // The folder is empty, so remove() takes it away and the same click can now write the
        // file.
        std::filesystem::remove(logFile());
        button("BitBtn3").click();
        // The recorder adds up over the whole test, so still one box means the second command
        // raised none.
        QCOMPARE(boxes_->boxes.size(), 1u);
        QCOMPARE(readBytes(logFile()),
                 std::optional<std::string>(compileLogFileBytes(utf8Lines(log()))));
    }

    // A record that cannot be stored (a folder stands where compile.dat would go) never hides
    // the log: when the error box comes up, the report is already shown and filled and
    // logs.txt saved; the box names the record file.
    void recordThatCannotBeStoredShowsTheLogFirst_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("show and save") << true;
        QTest::newRow("show only") << false;
    }
    void recordThatCannotBeStoredShowsTheLogFirst() {
        QFETCH(bool, save);
        setOptions(true, save);
        std::filesystem::create_directory(inProgramFolder("compile.dat"));
        chooseSource();
        // What was on the screen and on disk at the moment the box came up. Looking after the
        // click would not tell whether the report and logs.txt came before the box or after it.
        struct SeenAtTheBox {
            MessageBoxRequest box;
            bool reportVisible = false;
            QStringList reportLines;
            std::optional<std::string> savedLog;
        };
        std::vector<SeenAtTheBox> seen;
        // The call returns the presenter in use until now, which is kept so that it can be put
        // back. The new one reads the windows and the file while the command is still waiting on
        // the box.
        MessageBoxPresenter recording =
            replaceMessageBoxPresenter([&](const MessageBoxRequest& request) {
                seen.push_back(
                    {request, windows().report().isVisible(), reportLines(), readBytes(logFile())});
            });
        button("BitBtn3").click();
        // Put back before the first comparison: a failed one returns at once, and the lambda would
        // stay installed with references to variables that are gone.
        replaceMessageBoxPresenter(std::move(recording));

        QCOMPARE(seen.size(), 1u);
        const SeenAtTheBox& at = seen[0];
        QCOMPARE(at.box.caption, QString("Brassmill 1.0"));
        QCOMPARE(at.box.icon, QMessageBox::Critical);
        const QString recordFile = QString::fromStdString(programFolder().file("compile.dat"));
        QVERIFY2(at.box.text.startsWith("Unable to write to " + recordFile + ". "),
                 qPrintable(at.box.text));
        QVERIFY(at.reportVisible);
        QVERIFY(log().contains("Название плагина: hello.sma"));
        QVERIFY(log().contains("// Done."));
        QCOMPARE(at.reportLines, log());
        if (save) {
            // The file as it was at the box is compared with the log as it is now, so this also
            // shows that no line was added to the log after the box.
            QCOMPARE(at.savedLog,
                     std::optional<std::string>(compileLogFileBytes(utf8Lines(log()))));
        } else {
            QVERIFY(!at.savedLog.has_value());
        }
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // The busy pointer is up while the log is written and gone afterwards, for both banners.
    void busyPointerDuringTheCompile_data() {
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("BitBtn3") << "BitBtn3";
        QTest::newRow("Button1") << "Button1";
    }
    void busyPointerDuringTheCompile() {
        QFETCH(QString, buttonName);
        setOptions(false, false);
        chooseSource();
        QList<int> shapes;
        // Each change to the log notes the pointer of that moment, with -1 for no override
        // pointer. This catches a pointer set too late or dropped too early, which a look after
        // the click would miss.
        connect(windows().mainControl<QPlainTextEdit>("Memo1").document(),
                &QTextDocument::contentsChanged, this, [&] {
                    const QCursor* cursor = QApplication::overrideCursor();
                    shapes.push_back(cursor ? int(cursor->shape()) : -1);
                });
        button(buttonName.toLatin1().constData()).click();
        // Needed because all_of() is true for an empty list, so a log that never changed would
        // pass the next check.
        QVERIFY(!shapes.isEmpty());
        QVERIFY(std::all_of(shapes.begin(), shapes.end(),
                            [](int shape) { return shape == int(Qt::WaitCursor); }));
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

// The main function made here creates the application object that widgets need. The moc file is
// included below it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(CompileCommandsTest)
#include "compile_commands_test.moc"
