#include "ui/link_label.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace brassmill {

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(linkPalette);
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and a release of the left button, both on the label.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) {
        emit clicked();
    }
}

void openWebAddress(const QString& labelText) {
    // The links are a courtesy: with no browser or no handler for web addresses the click simply
    // does nothing, and there is nothing the user could do about a message.
    (void)QDesktopServices::openUrl(QUrl::fromUserInput(labelText + u'/'));
}

}  // namespace brassmill
