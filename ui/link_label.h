#pragma once

#include <QLabel>

// A label that reads as a web link: blue, not underlined, the hand pointer, and a click signal.
namespace brassmill {

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// Opens the label's address followed by "/" in the user's browser.
void openWebAddress(const QString& labelText);

}  // namespace brassmill
