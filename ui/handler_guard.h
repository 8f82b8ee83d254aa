#pragma once

#include <functional>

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

}  // namespace brassmill
