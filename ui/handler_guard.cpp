/*
 * Turns exceptions escaping a window's handlers into error boxes, and detaches controls from their
 * window.
 */
#include "ui/handler_guard.h"

#include <QObject>
#include <QString>
#include <exception>

#include "ui/message_boxes.h"

namespace brassmill {

// Being noexcept, it ends the program if showing the box throws.
void runHandler(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& error) {
        showErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"));
    }
}

void disconnectControls(QObject& window) {
    // The search is recursive, so nested controls are included.
    for (QObject* control : window.findChildren<QObject*>()) {
        QObject::disconnect(control, nullptr, &window, nullptr);
    }
}

}  // namespace brassmill
