#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace brassmill {

// Windows bitmaps read by our own decoder, so that start-up loads no image plugin.

// The images of an .ico file with uncompressed (BMP) entries at 1, 4, 8, 24 and 32 bits per
// pixel, as ARGB32 in the file's order; PNG entries are left to Qt. Empty when the bytes are not
// such a file.
QList<QImage> decodeIconFile(const QByteArray& bytes);

// The image of a .bmp file, uncompressed at 1, 4, 8, 24 or 32 bits per pixel and stored bottom-up
// (as every Windows tool writes them), as ARGB32; null when the bytes are not such a file.
QImage decodeBmpFile(const QByteArray& bytes);

}  // namespace brassmill
