#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The pictures both windows show and the program icon, read from the resources by our own
// readers (libjpeg for the banner), so that no Qt image plugin is loaded to show them.
namespace brassmill {

// Makes the pictures and the program icon available as ":/banner.jpg" and so on.
void registerResources();

// Decodes the banner, the button pictures and the program icon ahead, which needs no application
// object: the program does it on a second thread while Qt starts, and joins that thread before
// any window asks. Without it they are decoded when first asked for.
void decodePictures();

// The banner across the top of both windows, at double resolution on a screen with a device
// pixel ratio above 1; null when it cannot be read.
QPixmap bannerPixmap();

// "name@2x.EXTENSION" beside the resource "name.ext": its picture at double resolution.
QString doubleResolutionPath(const QString& resourcePath, const QString& extension);

// The button pictures' resources.
inline const QString kCompilePicture = QStringLiteral(":/compile.bmp");
inline const QString kBrowsePicture = QStringLiteral(":/browse.bmp");
inline const QString kClosePicture = QStringLiteral(":/close.bmp");

// The 16 x 16 button picture kCompilePicture, kBrowsePicture or kClosePicture with its white
// drawn transparent, together with its 32 x 32 picture ("name@2x.png") on a screen with a device
// pixel ratio above 1.
QIcon buttonPicture(const QString& resourcePath);

// The program icon: every image of ":/brassmill.ico".
QIcon programIcon();

}  // namespace brassmill
