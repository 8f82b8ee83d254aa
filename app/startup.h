#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

// The steps of start-up that the program entry strings together.
namespace brassmill {

// Prepares the application before any window: the pictures, the look and the application's
// name "Brassmill 1.0".
void prepareApplication();

// Gives every window, and every window to come, the program icon. A window already on the screen
// takes it too, so the program sets it once its main window has been shown, where it costs no
// time before the window appears.
void setProgramIcon();

// The text of the "Application Error" box: the error's type, then its message.
QString applicationErrorText(const std::exception& error);

// Runs the builder of the two windows. When it throws, the event loop is not running yet, so
// instead of the error box the "Application Error" box is shown and false is returned.
bool buildWindows(const std::function<void()>& build);

// Shows the main window as the start-up show state says.
void showMainWindow(QWidget& window, int showState);

}  // namespace brassmill
