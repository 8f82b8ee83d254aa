#pragma once

#include <functional>

class QObject;

// Exceptions must not pass through Qt's signal delivery, so every handler the windows connect
// runs inside runHandler: an error that escapes it ends the handler, shows the error box, and the
// event loop goes on.
namespace brassmill {

void runHandler(const std::function<void()>& handler) noexcept;

// A slot for connect() that runs the receiver's handler under runHandler.
template <typename Receiver>
auto guarded(Receiver* receiver, void (Receiver::*handler)()) {
    return [receiver, handler] { runHandler([receiver, handler] { (receiver->*handler)(); }); };
}

// For a window's destructor: cuts every connection from the window's controls to the window.
// Closing a window on destruction moves the focus, which can still raise control signals (the
// language list takes a typed name as chosen on losing the focus); no handler may run once the
// controls are going.
void disconnectControls(QObject& window);

}  // namespace brassmill
