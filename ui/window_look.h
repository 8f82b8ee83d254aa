#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// What both windows share: the window font, the frame, the background colour and the pictures.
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

// Shows the controls built into a window that was already shown, as showing it would have: all
// but those the layout hides.
void showControlsBuiltAfterWindow(QWidget& window);

// Makes the pictures and the program icon available as ":/banner.jpg" and so on.
void registerResources();

// Decodes the banner, the button pictures and the program icon ahead, which needs no application
// object: the program does it on a second thread while Qt starts, and joins that thread before
// any window asks. Without it they are decoded when first asked for.
void decodePictures();

// The banner across the top of both windows, decoded with libjpeg, at double resolution on a
// screen with a device pixel ratio above 1; null when it cannot be read.
QPixmap bannerPixmap();

// "name@2x.EXTENSION" beside the resource "name.ext": its picture at double resolution.
QString doubleResolutionPath(const QString& resourcePath, const QString& extension);

// The 16 x 16 button picture ":/compile.bmp", ":/browse.bmp" or ":/close.bmp" with its white
// drawn transparent, together with its 32 x 32 picture ("name@2x.png") on a screen with a device
// pixel ratio above 1.
QIcon buttonPicture(const QString& resourcePath);

// The program icon: every image of ":/brassmill.ico".
QIcon programIcon();

// Labels size themselves to their text and keep their left and top edges.
void setLabelText(QLabel& label, const QString& text);

}  // namespace brassmill
