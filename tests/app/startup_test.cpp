// Start-up and shutdown, the error box, and the one place that catches what escapes a handler.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

#include "app/show_state.h"
#include "app/startup.h"
#include "compile/user_error.h"
#include "tests/ui/ui_test_support.h"
#include "ui/bitmap_files.h"
#include "ui/handler_guard.h"

using namespace brassmill;
using namespace brassmill::test;

namespace {

QStringList visibleControls(const QWidget& window) {
    QStringList names;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (control->isVisible() && !control->objectName().isEmpty()) {
            names.push_back(control->objectName());
        }
    }
    names.sort();
    return names;
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << "abc"
                                << "abc.";
        QTest::newRow("digit") << "code 5"
                               << "code 5.";
        QTest::newRow("Cyrillic letter") << "Ошибка"
                                         << "Ошибка.";
        QTest::newRow("full stop") << "x."
                                   << "x.";
        QTest::newRow("closing parenthesis") << "x)"
                                             << "x)";
        QTest::newRow("blank") << "x "
                               << "x ";
        QTest::newRow("question mark") << "x?"
                                       << "x?.";
        QTest::newRow("colon") << "x:"
                               << "x:.";
        QTest::newRow("slash, just above the full stop") << "x/"
                                                         << "x/.";
        QTest::newRow("hyphen, just below") << "x-"
                                            << "x-";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(brassmill::errorBoxText(message), text);
    }

    // What escapes a handler is shown once, in the application's box, and the next handler runs.
    void escapingErrorShowsTheErrorBoxAndTheProgramGoesOn() {
        RecordedMessageBoxes recorded;
        bool restRan = false;
        runHandler([&] {
            throw UserError("Cannot create file \"/x/logs.txt\". Is a directory");
            restRan = true;
        });
        runHandler([] { throw 42; });
        bool nextRan = false;
        runHandler([&] { nextRan = true; });

        QVERIFY(!restRan);
        QVERIFY(nextRan);
        QCOMPARE(recorded.boxes.size(), 2u);
        const MessageBoxRequest& box = recorded.boxes[0];
        QCOMPARE(box.owner, nullptr);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.caption, QString("Brassmill 1.0"));
        QCOMPARE(box.text, QString("Cannot create file \"/x/logs.txt\". Is a directory."));
        QCOMPARE(recorded.boxes[1].caption, QString("Brassmill 1.0"));
        QVERIFY(!recorded.boxes[1].text.isEmpty());
    }

    // The real box: caption, error icon and a single OK button.
    void errorBoxIsModalWithOneOkButton() {
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QAbstractButton*> buttons;
        bool modal = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            caption = box->windowTitle();
            icon = box->icon();
            buttons = box->buttons();
            modal = box->isModal();
            box->button(QMessageBox::Ok)->click();
        });
        showErrorBox("broken");
        QCOMPARE(caption, QString("Brassmill 1.0"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons.size(), 1);
        QVERIFY(modal);
    }

    // Our readers of the icon and the button pictures give their images pixel for pixel as Qt's
    // own image plugins read them, transparency included.
    void picturesAsQtReadsThem() {
        QFile file(":/brassmill.ico");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QList<QImage> images = decodeIconFile(bytes);
        QCOMPARE(images.size(), 14);
        QImageReader reader(":/brassmill.ico");
        QCOMPARE(reader.imageCount(), 14);
        for (int i = 0; i < reader.imageCount(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            // A transparent pixel's colour is never seen.
            QCOMPARE(images[i].convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        for (const char* button : {":/compile.bmp", ":/browse.bmp", ":/close.bmp"}) {
            QFile bitmap(button);
            QVERIFY(bitmap.open(QIODevice::ReadOnly));
            const QImage image = decodeBmpFile(bitmap.readAll());
            QVERIFY2(!image.isNull(), button);
            QCOMPARE(image, QImage(button).convertToFormat(QImage::Format_ARGB32));
        }
    }

    // Bytes that are not such a file, or are cut short anywhere, give nothing rather than a
    // picture read past their end.
    void brokenPicturesGiveNothing() {
        QFile icon(":/brassmill.ico");
        QVERIFY(icon.open(QIODevice::ReadOnly));
        const QByteArray iconBytes = icon.readAll();
        QVERIFY(decodeIconFile("not an icon").isEmpty());
        QVERIFY(decodeIconFile(iconBytes.left(100)).isEmpty());
        QFile bitmap(":/compile.bmp");
        QVERIFY(bitmap.open(QIODevice::ReadOnly));
        const QByteArray bmp = bitmap.readAll();
        QByteArray offsetPastEnd = bmp;
        offsetPastEnd[10] = char(0xFF);
        offsetPastEnd[11] = char(0xFF);
        QByteArray compressed = bmp;
        compressed[14 + 16] = 1;  // BI_RLE8
        for (const QByteArray& broken :
             {QByteArray("not a bitmap"), bmp.left(14), bmp.left(54), bmp.left(bmp.size() - 1),
              offsetPastEnd, compressed, QByteArray("PM") + bmp.mid(2)}) {
            QVERIFY(decodeBmpFile(broken).isNull());
        }
    }

    // The program icon comes from the icon file; the application is named by its title.
    void applicationIsPrepared() {
        prepareApplication();
        setProgramIcon();
        QCOMPARE(QApplication::applicationName(), QString("Brassmill 1.0"));
        QCOMPARE(QApplication::applicationDisplayName(), QString("Brassmill 1.0"));
        const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
        for (const QSize size : {QSize(16, 16), QSize(32, 32), QSize(48, 48)}) {
            QVERIFY2(sizes.contains(size), qPrintable(QString::number(size.width())));
        }
    }

    // Maximised for SW_SHOWMAXIMIZED, minimised for SW_SHOWMINNOACTIVE, normal for any other
    // value, the platform's own at this start included; the report window stays hidden.
    void mainWindowShowsAsTheShowStateSays_data() {
        QTest::addColumn<int>("showState");
        QTest::addColumn<int>("windowState");
        const int normal = int(Qt::WindowNoState);
        QTest::newRow("this start") << startupShowState() << normal;
        QTest::newRow("SW_HIDE") << 0 << normal;
        QTest::newRow("SW_SHOWNORMAL") << 1 << normal;
        QTest::newRow("SW_SHOWMINIMIZED") << 2 << normal;
        QTest::newRow("SW_SHOWMAXIMIZED") << 3 << int(Qt::WindowMaximized);
        QTest::newRow("SW_SHOWNOACTIVATE") << 4 << normal;
        QTest::newRow("SW_MINIMIZE") << 6 << normal;
        QTest::newRow("SW_SHOWMINNOACTIVE") << 7 << int(Qt::WindowMinimized);
        QTest::newRow("SW_SHOWDEFAULT") << 10 << normal;
        QTest::newRow("SW_FORCEMINIMIZE") << 11 << normal;
        QTest::newRow("out of range") << 65535 << normal;
        QTest::newRow("negative") << -1 << normal;
    }
    void mainWindowShowsAsTheShowStateSays() {
        QFETCH(int, showState);
        QFETCH(int, windowState);
        TempFolder programFolder;
        Windows windows(programFolder.folder());
        showMainWindow(windows.main(), showState);
        QVERIFY(windows.main().isVisible());
        QCOMPARE(int(windows.main().windowState()), windowState);
        QVERIFY(!windows.report().isVisible());
    }

    void failureWhileBuildingTheWindowsShowsApplicationError() {
        RecordedMessageBoxes recorded;
        bool built = true;
        built = buildWindows([] { throw UserError("Cannot read the layout"); });
        QVERIFY(!built);
        QCOMPARE(recorded.boxes.size(), 1u);
        const MessageBoxRequest& box = recorded.boxes[0];
        QCOMPARE(box.caption, QString("Application Error"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.text, QString("brassmill::UserError: Cannot read the layout"));
    }

    // Building the windows shows nothing; while they live, and only then, the program-wide
    // names lead to them.
    void buildingTheWindowsShowsNothing() {
        RecordedMessageBoxes recorded;
        TempFolder programFolder;
        std::unique_ptr<ProgramWindows> windows;
        QVERIFY(buildWindows([&] {
            windows = std::make_unique<ProgramWindows>(ProgramFolder(programFolder.folder()));
        }));
        QVERIFY(recorded.boxes.empty());
        QCOMPARE(Form1, &windows->main());
        QCOMPARE(Form2, &windows->report());
        QVERIFY(!windows->main().isVisible());
        QVERIFY(!windows->report().isVisible());
        QVERIFY(
            !buildWindows([&] { ProgramWindows second(ProgramFolder(programFolder.folder())); }));
        QCOMPARE(recorded.boxes.size(), 1u);
        windows.reset();
        QCOMPARE(Form1, nullptr);
        QCOMPARE(Form2, nullptr);
    }

    // The main window can be shown as soon as its frame is set: it is then on the screen at its
    // designed size and caption before any control exists, and once built shows the same
    // controls as a window shown after building.
    void mainWindowShownBeforeItsControls() {
        TempFolder programFolder;
        QSize frameSize;
        QString frameCaption;
        qsizetype controlsAtShow = -1;
        QStringList earlyVisible;
        {
            ProgramWindows early(ProgramFolder(programFolder.folder()), [&](QWidget& window) {
                showMainWindow(window, kShowDefault);
                frameSize = window.size();
                frameCaption = window.windowTitle();
                controlsAtShow = window.findChildren<QWidget*>().size();
            });
            QVERIFY(early.main().isVisible());
            earlyVisible = visibleControls(early.main());
        }
        ProgramWindows late(ProgramFolder(programFolder.folder()));
        late.main().show();
        QCOMPARE(controlsAtShow, 0);
        QCOMPARE(frameSize, late.main().size());
        QCOMPARE(frameCaption, late.main().windowTitle());
        QCOMPARE(earlyVisible, visibleControls(late.main()));
        QVERIFY(!earlyVisible.contains("BitBtn1"));  // hidden by the layout
    }

    // Closing the main window ends the event loop with 0, also while the report window is shown,
    // and writes no file; closing the report window alone ends nothing.
    void closingTheMainWindowEndsTheProgram() {
        TempFolder programFolder;
        TempFolder workFolder;
        CurrentDirectoryScope current(workFolder.path());
        Windows windows(programFolder.folder());
        windows.main().show();
        windows.report().showReport();
        bool reportClosedAlone = false;
        QTimer::singleShot(0, [&] {
            windows.report().close();
            reportClosedAlone = windows.main().isVisible();
            windows.report().showReport();
            windows.main().close();
        });
        QTimer failSafe;
        failSafe.setSingleShot(true);
        connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        failSafe.start(10000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(reportClosedAlone);
        QVERIFY(std::filesystem::is_empty(workFolder.path()));
        QVERIFY(std::filesystem::is_empty(programFolder.path()));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
