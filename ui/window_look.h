#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// What the windows share: the window font, the frame, the background colour, the group boxes and
// where a window first shows.
namespace brassmill {

// "MS Sans Serif" 8 pt has a character height of 11 pixels at 96 dpi, 12 pt one of 16. Sizes in
// pixels keep text and layout, which is in pixels too, in step at any scale.
inline constexpr int kWindowFontPixels = 11;
inline constexpr int kHeadingFontPixels = 16;

// "MS Sans Serif" where it is installed, otherwise Liberation Sans, whose widths keep the labels'
// texts inside the layout in every language.
QStringList windowFontFamilies();
QFont windowFont();

// What the look asks of the whole application: where the style is Fusion (Linux's usual one),
// group boxes get Windows' etched frame instead of its picture. Once, before the first window.
void applyApplicationLook();

// Fixed size at the window's current size, a caption with a close box only, the background
// colour #F0FBFF and the window font.
void applyWindowLook(QWidget& window);

// Only the background colour and the window font, for a window of ours that keeps its frame.
void applyWindowColoursAndFont(QWidget& window);

// Shows the controls built into a window that was already shown, as showing it would have: all
// but those the layout hides.
void showControlsBuiltAfterWindow(QWidget& window);

// Labels size themselves to their text and keep their left and top edges.
void setLabelText(QLabel& label, const QString& text);

// Shows the window, not modal, and brings it to the front. The first showing (placed false
// until then, and set by it) centres it on the virtual desktop; later ones leave it where it was.
void showCentredOnFirstShowing(QWidget& window, bool& placed);

// The top-left corner that centres a window of the outer size on the virtual screen (all
// monitors together): halves truncated toward zero, and never left of or above the virtual
// screen. The origin counts: with a monitor left of or above the primary one it is negative.
QPoint centredTopLeft(const QRect& virtualScreen, QSize outerSize);

}  // namespace brassmill
