// The window program: builds the main window and the report window, shows the main window and
// runs the event loop until the main window is closed.
#include <QApplication>
#include <memory>

#include "app/show_state.h"
#include "app/startup.h"
#include "ui/main_window.h"
#include "ui/report_window.h"

int main(int argc, char** argv) {
    using namespace brassmill;
    const int showState = startupShowState();

    // Arguments have no effect, Qt's own options (-style, -reverse, ...) included: Qt sees only
    // the program's name.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgc, qtArgv);
    prepareApplication();

    std::unique_ptr<TForm1> mainWindow;
    std::unique_ptr<TForm2> reportWindow;
    const bool built = buildWindows([&] {
        mainWindow = std::make_unique<TForm1>();
        Form1 = mainWindow.get();
        reportWindow = std::make_unique<TForm2>();
        Form2 = reportWindow.get();
        QObject::connect(reportWindow.get(), &TForm2::sourceLinesChosen, mainWindow.get(),
                         &TForm1::selectSourceLines);
    });
    if (!built) {
        return 1;
    }

    showMainWindow(*mainWindow, showState);
    const int exitCode = QApplication::exec();
    Form2 = nullptr;
    Form1 = nullptr;
    return exitCode;
}
