// The window program: builds the main window and the report window, shows the main window and
// runs the event loop until the main window is closed.
#include <QApplication>
#include <memory>
#include <thread>

#include "app/font_loading.h"
#include "app/show_state.h"
#include "app/startup.h"
#include "compile/platform/console_runner.h"
#include "ui/program_windows.h"
#include "ui/window_pictures.h"

int main(int argc, char** argv) {
    using namespace brassmill;
    const int showState = startupShowState();
    // The compiler's watcher is made while the program is small and runs no other thread.
    prepareConsoleRuns();
    // The fonts and the pictures load on a second thread while Qt connects to the display.
    std::thread loading([] {
        loadFontConfiguration();
        decodePictures();
    });

    // Arguments have no effect, Qt's own options (-style, -reverse, ...) included: Qt sees only
    // the program's name.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgc, qtArgv);
    loading.join();
    prepareApplication();

    // The main window is shown as soon as its frame is set, and is on the screen while its
    // controls are built.
    std::unique_ptr<ProgramWindows> windows;
    const auto show = [showState](QWidget& window) {
        showMainWindow(window, showState);
        setProgramIcon();
    };
    if (!buildWindows([&] {
            windows = std::make_unique<ProgramWindows>(ProgramFolder::ofExecutable(), show);
        })) {
        return 1;
    }
    return QApplication::exec();
}
