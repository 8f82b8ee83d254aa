// brassmill-screenshots [FOLDER]: pictures of both windows as a plugin author sees them, for the
// README and for reviewing the layout: after start, after a compile with the stand-in compiler,
// and in each interface language, at a device pixel ratio of 1 ("NAME.png") and of 2
// ("NAME@2x.png", from a second run of this program with QT_SCALE_FACTOR=2). PNG files go to
// FOLDER (build/screenshots by default). The screenshots target runs it on Qt's offscreen
// platform; tools/screenshots-windows.sh runs the Windows build under Wine, so the pictures show
// the fonts Wine gives the program.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>

#include "tests/support/test_files.h"
#include "ui/filename_edit.h"
#include "ui/message_boxes.h"
#include "ui/program_windows.h"
#include "ui/window_look.h"
#include "ui/window_pictures.h"

namespace {

using namespace brassmill;

bool save(QWidget& window, const QString& folder, const QString& name) {
    QApplication::processEvents();
    const QString scale = qApp->devicePixelRatio() > 1.0 ? QStringLiteral("@2x") : QString();
    const QString path = folder + u'/' + name + scale + QStringLiteral(".png");
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool saveBoth(TForm1& main, TForm2& report, const QString& folder, const QString& stage) {
    return save(main, folder, stage + QStringLiteral("-main")) &&
           save(report, folder, stage + QStringLiteral("-report"));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    registerResources();
    applyApplicationLook();
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SCREENSHOTS_DEFAULT_FOLDER);
    QDir().mkpath(folder);

    // A program folder of its own with the stand-in as the compiler, and a plugin to compile.
    QTemporaryDir programFolder;
    brassmill::test::layOutProgramFolder(programFolder.path().toStdU16String(), STAND_IN_COMPILER,
                                         COMPILER_LIBRARY);
    const QString source = programFolder.filePath(QStringLiteral("sources/hello.sma"));
    QDir().mkpath(QFileInfo(source).path());
    QFile sourceFile(source);
    sourceFile.open(QIODevice::WriteOnly);
    sourceFile.write("#include <amxmodx>\r\n\r\npublic plugin_init() {}\r\n");
    sourceFile.close();
    QDir::setCurrent(QFileInfo(source).path());

    // Boxes would wait for a click that never comes.
    replaceMessageBoxPresenter([](const MessageBoxRequest&) {});

    ProgramWindows windows(ProgramFolder(programFolder.path().toStdString()));
    TForm1& main = windows.main();
    TForm2& report = windows.report();
    main.show();

    bool ok = saveBoth(main, report, folder, QStringLiteral("1-start"));
    main.findChild<FilenameEdit*>(QStringLiteral("FilenameEdit1"))->setText(source);
    main.BitBtn3Click();
    ok = ok && saveBoth(main, report, folder, QStringLiteral("2-compiled"));

    auto* languages = main.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    const char* stages[] = {"3-russian", "4-english", "5-ukrainian"};
    for (int i = 0; i < languages->count(); ++i) {
        languages->setEditText(languages->itemText(i));
        main.ComboBox1Change();
        ok = ok && saveBoth(main, report, folder, QString::fromLatin1(stages[i]));
    }

    // The scale factor is read once, before the application starts: the 2x pictures need a
    // process of their own.
    if (ok && !qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        QProcess doubled;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        doubled.setProcessEnvironment(environment);
        doubled.setProcessChannelMode(QProcess::ForwardedChannels);
        doubled.start(QCoreApplication::applicationFilePath(), {folder});
        ok = doubled.waitForFinished(-1) && doubled.exitStatus() == QProcess::NormalExit &&
             doubled.exitCode() == 0;
    }
    return ok ? 0 : 1;
}
