#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>

namespace Ui {
class Form2;
}

namespace brassmill {

// The report window: shows a copy of the compile log. Closing it only hides it.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Shows the window, not modal, and brings it to the front. The first showing centres it on
    // the virtual desktop; later ones leave it where it was.
    void showReport();
    // Replaces the memo's whole text, shown or hidden.
    void setMemoText(const QString& text);
    void setHeading(const QString& text);

public slots:
    void BitBtn1Click();

private:
    std::unique_ptr<Ui::Form2> ui;
    bool placed_ = false;
};

// The top-left corner that centres a window of the outer size on the virtual screen (all
// monitors together): halves truncated toward zero, and never left of or above the virtual
// screen. The origin counts: with a monitor left of or above the primary one it is negative.
QPoint centredTopLeft(const QRect& virtualScreen, QSize outerSize);

// The one report window, set at start-up after the main window.
extern TForm2* Form2;

}  // namespace brassmill
