/*
 * Sends message boxes through one replaceable function object, so the presenter in place decides
 * whether a box blocks. An error box is just a request with fixed caption and icon.
 */
#include "ui/message_boxes.h"

#include <utility>

namespace brassmill {
namespace {

void execMessageBox(const MessageBoxRequest& request) {
    QMessageBox box(request.icon, request.caption, request.text, QMessageBox::Ok, request.owner);
    box.exec();
}

MessageBoxPresenter& presenter() {
    static MessageBoxPresenter current = execMessageBox;
    return current;
}

}  // namespace

void showMessageBox(const MessageBoxRequest& request) {
    presenter()(request);
}

MessageBoxPresenter replaceMessageBoxPresenter(MessageBoxPresenter replacement) {
    return std::exchange(presenter(), std::move(replacement));
}

QString errorBoxText(const QString& message) {
    // An empty message has no last character to test and comes back unchanged; "x:" becomes "x:."
    // because ':' is 0x3A, above '.' at 0x2E.
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + u'.';
    }
    return message;
}

void showErrorBox(const QString& message) {
    showMessageBox({nullptr, QMessageBox::Critical, kApplicationTitle, errorBoxText(message)});
}

}  // namespace brassmill
