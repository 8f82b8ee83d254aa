#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// Every message box of the program goes through showMessageBox, so tests can record the boxes
// instead of blocking on them.
namespace brassmill {

// The caption of the error box and the application's name.
inline const QString kApplicationTitle = QStringLiteral("Brassmill 1.0");

struct MessageBoxRequest {
    QWidget* owner = nullptr;  // nullptr: owned by the application, not by a window
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
};

using MessageBoxPresenter = std::function<void(const MessageBoxRequest&)>;

// Shows a modal box with one OK button and waits until it is closed.
void showMessageBox(const MessageBoxRequest& request);

// Puts another presenter in place of the real box; returns the one it replaced.
MessageBoxPresenter replaceMessageBoxPresenter(MessageBoxPresenter presenter);

// The error box's text for an error message: "." is added when the message does not end in a
// character whose code is "." or below (so "x." and "x)" stay, "x?" becomes "x?.").
QString errorBoxText(const QString& message);

// The error box: application title as caption, error icon, one OK button.
void showErrorBox(const QString& message);

}  // namespace brassmill
