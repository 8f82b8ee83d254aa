// The main window's own behaviour: start state, keyboard focus and tab order, the show-log
// option, the link labels, the file-name editor and the memo lines behind the compile log.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "ui/filename_edit.h"
#include "ui/link_label.h"
#include "ui/memo_text.h"
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

namespace {

enum class Dragged { File, FileWithoutBlank, FileAndText, Folder, WebAddress, Text };

struct DropOutcome {
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag from outside the program that ends in a drop at the point of the window, delivered as
// the window system's events reach widgets: to the widget under the point, or the nearest one
// above it that takes drops.
DropOutcome dragAndDrop(QWidget& window, QPoint at, const QMimeData& data,
                        Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction |
                                                  Qt::LinkAction) {
    QWidget* target = window.childAt(at);
    if (target == nullptr) {
        target = &window;
    }
    while (!target->isWindow() && !target->acceptDrops()) {
        target = target->parentWidget();
    }
    DropOutcome outcome;
    if (!target->acceptDrops()) {
        return outcome;
    }
    const QPoint local = target->mapFrom(&window, at);
    QDragEnterEvent enter(local, offered, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &enter);
    outcome.entered = enter.isAccepted();
    if (!outcome.entered) {
        return outcome;
    }
    QDragMoveEvent move(local, offered, &data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(enter.dropAction());
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) {
        return outcome;
    }
    QDropEvent drop(QPointF(local), offered, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(move.dropAction());
    QApplication::sendEvent(target, &drop);
    outcome.dropped = drop.isAccepted();
    outcome.action = drop.dropAction();
    return outcome;
}

}  // namespace

// Takes what QDesktopServices would hand to the browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

class MainWindowTest : public WindowTest {
    Q_OBJECT

    QPlainTextEdit& logMemo() { return windows().mainControl<QPlainTextEdit>("Memo1"); }
    QPlainTextEdit& reportMemo() { return windows().reportControl<QPlainTextEdit>("Memo1"); }

    void showAndActivateMain() {
        windows().main().show();
        QApplication::setActiveWindow(&windows().main());
        QVERIFY(QTest::qWaitForWindowActive(&windows().main()));
    }

private slots:
    void startState() {
        QCOMPARE(memoLines(logMemo()), QStringList{"Memo1"});
        QVERIFY(windows().mainControl<QCheckBox>("CheckBox2").isChecked());
        QVERIFY(!windows().mainControl<QCheckBox>("CheckBox1").isChecked());
        QVERIFY(windows().mainControl<FilenameEdit>("FilenameEdit1").text().isEmpty());
        QVERIFY(windows().mainControl<QLineEdit>("Edit1").text().isEmpty());
        QVERIFY(windows().mainControl<QPlainTextEdit>("Memo2").document()->isEmpty());
        QCOMPARE(windows().main().windowTitle(),
                 QString("Brassmill 1.0 - Модифицированный компилятор плагинов Amxx"));
        QCOMPARE(windows().main().pos(), QPoint(232, 0));
        QVERIFY(!windows().report().isVisible());
    }

    // The unseen Button1 holds the focus at start; Tab walks the design's order and comes back,
    // Shift+Tab walks it backwards.
    void focusAndTabOrder() {
        showAndActivateMain();
        const QStringList order = {"Button1", "Memo1", "FilenameEdit1", "ComboBox1", "CheckBox2",
                                   "Edit1",   "Memo2", "BitBtn3",       "BitBtn4",   "CheckBox1"};
        // The control that owns the focus: compound controls give it to an inner editor.
        const auto focusedControl = [&]() -> QString {
            for (QWidget* widget = QApplication::focusWidget(); widget != nullptr;
                 widget = widget->parentWidget()) {
                if (order.contains(widget->objectName())) {
                    return widget->objectName();
                }
            }
            return "(none)";
        };
        QCOMPARE(focusedControl(), order[0]);
        for (int step = 1; step <= order.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(focusedControl(), order[step % order.size()]);
        }
        for (int step = order.size() - 1; step >= 0; --step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(focusedControl(), order[step]);
        }
    }

    // Enter right after start runs the unseen button's compile: with no compiler in the program
    // folder that is the short banner and the missing-compiler line. Space does the same.
    void enterOrSpaceAtStartRunsButton1_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterOrSpaceAtStartRunsButton1() {
        QFETCH(int, key);
        showAndActivateMain();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(
            memoLines(logMemo()),
            (QStringList{"**********************AMXXPC compile.exe**********************",
                         "**********************by the AMX Mod X Dev Team**********************",
                         "// Could not find amxxpc.exe"}));
    }

    // Typing after one Tab goes into the unseen log; Enter there starts a new line.
    void tabOnceThenTypeGoesIntoTheLog() {
        showAndActivateMain();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), "x");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), "y");
        QCOMPARE(memoLines(logMemo()), (QStringList{"Memo1x", "y"}));
    }

    // A first click unchecks the option and copies the log without showing the window; the
    // second checks it and shows the window with that copy.
    void showLogOptionCopiesAndShows() {
        auto& option = windows().mainControl<QCheckBox>("CheckBox2");
        option.click();
        QVERIFY(!option.isChecked());
        QVERIFY(!windows().report().isVisible());
        QCOMPARE(memoLines(reportMemo()), QStringList{"Memo1"});
        option.click();
        QVERIFY(windows().report().isVisible());
        QCOMPARE(memoLines(reportMemo()), QStringList{"Memo1"});
    }

    // Unchecking never hides the report window, and the copy replaces the user's edits there.
    void uncheckingLeavesTheReportOpenAndOverwritesIt() {
        windows().report().showReport();
        reportMemo().setPlainText("user's notes");
        windows().mainControl<QCheckBox>("CheckBox2").click();
        QVERIFY(windows().report().isVisible());
        QCOMPARE(memoLines(reportMemo()), QStringList{"Memo1"});
    }

    // The Space key toggles the option just as a click does.
    void spaceOnTheShowLogOptionShowsTheReport() {
        auto& option = windows().mainControl<QCheckBox>("CheckBox2");
        option.setChecked(false);
        windows().report().hide();
        showAndActivateMain();
        option.setFocus();
        QTest::keyClick(&option, Qt::Key_Space);
        QVERIFY(option.isChecked());
        QVERIFY(windows().report().isVisible());
    }

    void linkLabelsOpenTheirAddress_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("url");
        QTest::newRow("Label4") << "Label4"
                                << "http://www.amxmodx.org/";
        QTest::newRow("Label5") << "Label5"
                                << "http://forums.alliedmods.net/";
    }
    void linkLabelsOpenTheirAddress() {
        QFETCH(QString, label);
        QFETCH(QString, url);
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("http", &recorder, "open");
        auto& link = windows().mainControl<LinkLabel>(label.toLatin1().constData());
        showAndActivateMain();
        QTest::mouseClick(&link, Qt::LeftButton);
        QTest::mouseClick(&link, Qt::RightButton);
        QDesktopServices::unsetUrlHandler("http");
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl(url)});
        QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(!link.font().underline());
    }

    // A press that ends off the label is no click.
    void dragOffALinkLabelOpensNothing() {
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("http", &recorder, "open");
        auto& link = windows().mainControl<LinkLabel>("Label4");
        showAndActivateMain();
        QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(link.width() + 20, 2));
        QDesktopServices::unsetUrlHandler("http");
        QVERIFY(recorder.urls.isEmpty());
    }

    void fileNameEditText_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("no blank") << "/home/a/plugin.sma"
                                  << "/home/a/plugin.sma";
        QTest::newRow("blank") << "/home/a b/plugin.sma"
                               << "\"/home/a b/plugin.sma\"";
        QTest::newRow("blank, already quoted") << "\"/a b/p.sma"
                                               << "\"/a b/p.sma";
        QTest::newRow("quote inside only") << "/a b/\"p.sma"
                                           << "\"/a b/\"p.sma\"";
        QTest::newRow("tab is no blank") << "/a\tb/p.sma"
                                         << "/a\tb/p.sma";
    }
    void fileNameEditText() {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QCOMPARE(brassmill::fileNameEditText(path), text);
    }

    // The browse button and Alt+Down open the dialog. It starts from the named file, or else
    // from the folder last chosen; a choice becomes the current directory and the editor's text.
    void browseDialogStartsFromTheNamedFileOrTheLastFolder() {
        auto& editor = windows().mainControl<FilenameEdit>("FilenameEdit1");
        TempFolder chosenFolder("brassmill with blank");
        const QString chosenFolderPath = qtPath(chosenFolder.path());
        struct Call {
            QString startFolder;
            QString startFile;
        };
        QList<Call> calls;
        std::optional<QString> answer = chosenFolderPath + "/new plugin.sma";
        editor.setBrowseDialog([&](QWidget*, const QString& folder, const QString& file) {
            calls.push_back({folder, file});
            return answer;
        });
        showAndActivateMain();

        QTest::mouseClick(editor.browseButton(), Qt::LeftButton);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].startFile, QString());
        QCOMPARE(editor.text(), "\"" + chosenFolderPath + "/new plugin.sma\"");
        QCOMPARE(QDir::currentPath(), chosenFolderPath);

        // The quoted name it now holds is where the next browse starts.
        editor.lineEdit()->setFocus();
        QTest::keyClick(editor.lineEdit(), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[1].startFolder, chosenFolderPath);
        QCOMPARE(calls[1].startFile, QString("new plugin.sma"));

        // An empty editor starts in the folder chosen last; cancelling changes nothing.
        editor.setText("");
        answer = std::nullopt;
        QDir::setCurrent(qtPath(workFolder().path()));
        QTest::keyClick(editor.lineEdit(), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[2].startFolder, chosenFolderPath);
        QCOMPARE(editor.text(), QString());
        QCOMPARE(QDir::currentPath(), qtPath(workFolder().path()));

        // Plain Down is no browse.
        QTest::keyClick(editor.lineEdit(), Qt::Key_Down);
        QCOMPARE(calls.size(), 3);
    }

    // A file dropped anywhere on the window, also over a control that takes dropped text, goes
    // into the file-name editor as the browse dialog puts it there; dropped text still goes into
    // the controls that take it. Only a copy or a link is taken, never a move, which would have
    // the file manager take the file away.
    void droppingOnTheWindow_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<Dragged>("what");
        QTest::addColumn<int>("offered");
        QTest::addColumn<bool>("taken");
        const int all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        const QString window = "window";
        QTest::newRow("file on the window") << window << Dragged::File << all << true;
        QTest::newRow("file without a blank") << window << Dragged::FileWithoutBlank << all << true;
        QTest::newRow("file on the file-name editor")
            << QString("FilenameEdit1") << Dragged::File << all << true;
        QTest::newRow("file on the source editor")
            << QString("Memo2") << Dragged::File << all << true;
        // File managers also offer the file's address as text, which these editors would take.
        QTest::newRow("file and its address as text on the source editor")
            << QString("Memo2") << Dragged::FileAndText << all << true;
        QTest::newRow("file on the plugin-name editor")
            << QString("Edit1") << Dragged::FileAndText << all << true;
        QTest::newRow("file on the language list")
            << QString("ComboBox1") << Dragged::FileAndText << all << true;
        QTest::newRow("file on a check box")
            << QString("CheckBox1") << Dragged::File << all << true;
        QTest::newRow("file offered as a link only")
            << window << Dragged::File << int(Qt::LinkAction) << true;
        QTest::newRow("file offered as a move only")
            << window << Dragged::File << int(Qt::MoveAction) << false;
        QTest::newRow("folder") << window << Dragged::Folder << all << false;
        QTest::newRow("web address") << window << Dragged::WebAddress << all << false;
        QTest::newRow("text on the window") << window << Dragged::Text << all << false;
        QTest::newRow("text on the file-name editor")
            << QString("FilenameEdit1") << Dragged::Text << all << false;
    }
    void droppingOnTheWindow() {
        QFETCH(QString, target);
        QFETCH(Dragged, what);
        QFETCH(int, offered);
        QFETCH(bool, taken);
        TempFolder withBlank("brassmill drop here");
        TempFolder withoutBlank("brassmill-drop");
        const QString folder =
            qtPath((what == Dragged::FileWithoutBlank ? withoutBlank : withBlank).path());
        const QString file = folder + "/dropped.sma";
        writeBytes(std::filesystem::path(file.toStdU16String()), "x");
        QMimeData data;
        switch (what) {
            case Dragged::File:
            case Dragged::FileWithoutBlank:
                data.setUrls({QUrl::fromLocalFile(file)});
                break;
            case Dragged::FileAndText:
                data.setUrls({QUrl::fromLocalFile(file)});
                data.setText(QUrl::fromLocalFile(file).toString());
                break;
            case Dragged::Folder:
                data.setUrls({QUrl::fromLocalFile(folder)});
                break;
            case Dragged::WebAddress:
                data.setUrls({QUrl("http://www.amxmodx.org/dropped.sma")});
                break;
            case Dragged::Text:
                data.setText("some text");
                break;
        }
        auto& editor = windows().mainControl<FilenameEdit>("FilenameEdit1");
        editor.setText("before");
        showAndActivateMain();

        QPoint at(4, 300);
        if (target == "window") {
            QCOMPARE(windows().main().childAt(at), nullptr);
        } else {
            QWidget& control = windows().mainControl<QWidget>(target.toLatin1().constData());
            at = control.mapTo(&windows().main(), control.rect().center());
        }
        const DropOutcome outcome =
            dragAndDrop(windows().main(), at, data, Qt::DropActions(offered));

        const auto& source = windows().mainControl<QPlainTextEdit>("Memo2");
        if (taken) {
            QVERIFY(outcome.dropped);
            QCOMPARE(outcome.action,
                     (offered & Qt::CopyAction) != 0 ? Qt::CopyAction : Qt::LinkAction);
            QCOMPARE(editor.text(), brassmill::fileNameEditText(QDir::toNativeSeparators(file)));
            QCOMPARE(QDir::currentPath(), folder);
            QVERIFY(source.document()->isEmpty());
            QVERIFY(windows().mainControl<QLineEdit>("Edit1").text().isEmpty());
        } else {
            QVERIFY(!outcome.dropped);
            QCOMPARE(editor.text(), QString("before"));
            QCOMPARE(QDir::currentPath(), qtPath(workFolder().path()));
        }
    }

    // Text dropped into the source editor goes in where it is dropped, as before.
    void droppingTextIntoTheSourceEditor() {
        auto& source = windows().mainControl<QPlainTextEdit>("Memo2");
        source.setPlainText("public plugin_init() {}");
        showAndActivateMain();
        QMimeData data;
        data.setText("new x;\n");
        const QPoint at = source.viewport()->mapTo(&windows().main(), QPoint(2, 2));
        const DropOutcome outcome = dragAndDrop(windows().main(), at, data);
        QVERIFY(outcome.dropped);
        QCOMPARE(source.toPlainText(), QString("new x;\npublic plugin_init() {}"));
        QCOMPARE(windows().mainControl<FilenameEdit>("FilenameEdit1").text(), QString());
    }

    // Memo lines as the compile log and the files see them.
    void linesOfAMemo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("crLfText");
        QTest::addColumn<bool>("fitsWindows1251");
        QTest::newRow("empty") << "" << QStringList{} << "" << true;
        QTest::newRow("one line") << "a" << QStringList{"a"} << "a" << true;
        QTest::newRow("final break is no line") << "a\n" << QStringList{"a"} << "a\r\n" << true;
        QTest::newRow("empty line inside")
            << "a\n\nb" << QStringList{"a", "", "b"} << "a\r\n\r\nb" << true;
        QTest::newRow("two final breaks") << "a\n\n" << QStringList{"a", ""} << "a\r\n\r\n" << true;
        QTest::newRow("no-break space stays")
            << "a\u00A0b" << QStringList{"a\u00A0b"} << "a\u00A0b" << true;
        QTest::newRow("Shift+Enter break")
            << "a\u2028b" << QStringList{"a", "b"} << "a\r\nb" << true;
        QTest::newRow("beyond Windows-1251")
            << "Время\n// 日本" << QStringList{"Время", "// 日本"} << "Время\r\n// 日本" << false;
    }
    // The memo's lines, and the same lines as the report window and logs.txt take them.
    void linesOfAMemo() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QFETCH(QString, crLfText);
        QFETCH(bool, fitsWindows1251);
        QPlainTextEdit memo;
        memo.setPlainText(text);
        QCOMPARE(brassmill::memoLines(memo), lines);
        QCOMPARE(memoTextWithCrLf(memo), crLfText);
        QCOMPARE(memoLogText(memo), textOfLines(lines));
        const LogLines logLines = memoLogLines(memo);
        QCOMPARE(logLines.fitsWindows1251, fitsWindows1251);
        std::vector<std::string> visited;
        QVERIFY(logLines.forEach([&visited](std::string_view line) {
            visited.emplace_back(line);
            return true;
        }));
        QCOMPARE(visited, utf8Lines(lines));
    }

    // The log adapter keeps every line, an empty first one included, and shows each as a line.
    void compileLogWritesLinesIntoTheMemo() {
        QPlainTextEdit memo;
        memo.setPlainText("old");
        MemoCompileLog log(memo);
        log.append("kept after old");
        QCOMPARE(brassmill::memoLines(memo), (QStringList{"old", "kept after old"}));
        log.clear();
        log.append("");
        log.append("Название плагина: x.sma");
        log.append("");
        log.append("last");
        QCOMPARE(brassmill::memoLines(memo),
                 (QStringList{"", "Название плагина: x.sma", "", "last"}));
        QCOMPARE(textOfLines(brassmill::memoLines(memo)),
                 QString("\nНазвание плагина: x.sma\n\nlast\n"));
    }

    // Pasted source reaches the file with CR LF line ends and nothing added at the end.
    void pastedSourceUsesCrLf() {
        auto& source = windows().mainControl<QPlainTextEdit>("Memo2");
        source.setFocus();
        QTest::keyClicks(&source, "a");
        QTest::keyClick(&source, Qt::Key_Return);
        QTest::keyClicks(&source, "b c");
        QCOMPARE(memoTextWithCrLf(source), QString("a\r\nb c"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
