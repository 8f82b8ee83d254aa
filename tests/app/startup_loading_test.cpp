// What the program loads as it starts, in a process of its own (a Qt Test suite makes the
// application object first, and its other cases load what this one must not find loaded).
//
// The program loads its fonts and pictures on a second thread while the application object is
// made. Qt takes a thread that made a QObject first, and still runs, for the program's main
// thread, and warns when the application is made on another: so the loading must make none, and
// the pictures must come out whole. The loading ends here before the application is made, so the
// outcome does not hang on which thread is quicker.
//
// Building and painting both windows then loads none of Qt's image plugins, which cost start-up
// time: the pictures are our own readers' work and the group boxes are drawn without a picture.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <future>
#include <thread>

#include "app/font_loading.h"
#include "app/startup.h"
#include "ui/program_windows.h"
#include "ui/window_pictures.h"

namespace {

bool mainThreadWarning = false;

void watchMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    mainThreadWarning = mainThreadWarning || message.contains(QStringLiteral("main() thread"));
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(watchMessages);
    std::promise<void> loaded;
    std::promise<void> applicationMade;
    std::thread loading([&] {
        brassmill::loadFontConfiguration();
        brassmill::decodePictures();
        loaded.set_value();
        applicationMade.get_future().wait();
    });
    loaded.get_future().wait();
    QApplication application(argc, argv);
    const bool ownThread = application.thread() == QThread::currentThread() && !mainThreadWarning;
    applicationMade.set_value();
    loading.join();
    if (!ownThread) {
        std::fprintf(stderr, "Qt took the loading thread for the main thread\n");
        return 1;
    }
    if (brassmill::bannerPixmap().isNull() || brassmill::programIcon().isNull() ||
        brassmill::buttonPicture(QStringLiteral(":/compile.bmp")).isNull()) {
        std::fprintf(stderr, "a picture decoded ahead is missing\n");
        return 1;
    }
    std::puts("PASS: fonts and pictures loaded ahead on a second thread");

    brassmill::prepareApplication();
    brassmill::setProgramIcon();
    QTemporaryDir programFolder;
    {
        brassmill::ProgramWindows windows(
            brassmill::ProgramFolder(programFolder.path().toStdString()));
        windows.main().show();
        windows.main().grab();
        windows.report().showReport();
        windows.report().grab();
    }
#ifdef __linux__
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly) || maps.readAll().contains("/imageformats/")) {
        std::fprintf(stderr, "an image plugin was loaded\n");
        return 1;
    }
    std::puts("PASS: no image plugin loaded to build and paint the windows");
#endif
    return 0;
}
