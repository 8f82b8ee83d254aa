/*
 * Sets up the application, runs the window builder behind a catch for every exception, and shows a
 * window in the state its show value maps to. A failed build becomes a message box and a false
 * result, which lets the caller quit. The box is a widget, so the QApplication must exist before
 * the build starts.
 */
#include "app/startup.h"

#include <QApplication>
#include <QIcon>
#include <QWidget>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "app/show_state.h"
#include "ui/message_boxes.h"
#include "ui/window_look.h"
#include "ui/window_pictures.h"

namespace brassmill {
namespace {

QString typeName(const std::type_info& type) {
#if __has_include(<cxxabi.h>)
    int status = 0;
    // The demangled text comes from malloc, so the pointer releases it with std::free rather than
    // delete. On failure the status is non-zero, and the raw type name is returned instead.
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) {
        return QString::fromUtf8(demangled.get());
    }
#endif
    return QString::fromUtf8(type.name());
}

}  // namespace

void prepareApplication() {
    registerResources();
    applyApplicationLook();
    // The application's name, not its display name: on X11 Qt adds a display name to every
    // window caption, and the captions are fixed texts.
    QApplication::setApplicationName(kApplicationTitle);
}

void setProgramIcon() {
    QApplication::setWindowIcon(programIcon());
}

QString applicationErrorText(const std::exception& error) {
    // Through a reference to a polymorphic class, typeid gives the thrown object's own type: a
    // std::runtime_error is named as that, not as std::exception.
    return typeName(typeid(error)) + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

bool buildWindows(const std::function<void()>& build) {
    try {
        build();
        return true;
    } catch (const std::exception& error) {
        showMessageBox({nullptr, QMessageBox::Critical, QStringLiteral("Application Error"),
                        applicationErrorText(error)});
    } catch (...) {
        // A thrown value of another type, such as an int, has no what() to quote.
        showMessageBox({nullptr, QMessageBox::Critical, QStringLiteral("Application Error"),
                        QStringLiteral("Unknown error")});
    }
    return false;
}

void showMainWindow(QWidget& window, int showState) {
    switch (startupWindowState(showState)) {
        case StartupWindowState::Maximized:
            window.showMaximized();
            break;
        case StartupWindowState::Minimized:
            window.showMinimized();
            break;
        case StartupWindowState::Normal:
            window.show();
            break;
    }
}

}  // namespace brassmill
