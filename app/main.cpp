// The window program: builds the main window and the report window, shows the main window and
// runs the event loop until the main window is closed.
#include <QApplication>
#include <memory>

#include "app/show_state.h"
#include "app/startup.h"
#include "ui/program_windows.h"

int main(int argc, char** argv) {
    using namespace brassmill;
    const int showState = startupShowState();

    // Arguments have no effect, Qt's own options (-style, -reverse, ...) included: Qt sees only
    // the program's name.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgc, qtArgv);
    prepareApplication();

    std::unique_ptr<ProgramWindows> windows;
    if (!buildWindows([&] { windows = std::make_unique<ProgramWindows>(); })) {
        return 1;
    }
    showMainWindow(windows->main(), showState);
    return QApplication::exec();
}
