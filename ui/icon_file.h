#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QList>

namespace brassmill {

// The images of an .ico file with uncompressed (BMP) entries at 1, 4, 8, 24 and 32 bits per
// pixel, as ARGB32 in the file's order; PNG entries are left to Qt. Empty when the bytes are not
// such a file. Decoded here so that start-up loads no image plugin.
QList<QImage> decodeIconFile(const QByteArray& bytes);

// An icon holding every image of the .ico file.
QIcon iconFromFile(const QByteArray& bytes);

}  // namespace brassmill
