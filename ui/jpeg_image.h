#pragma once

#include <QByteArray>
#include <QImage>

namespace brassmill {

// Decodes a JPEG with libjpeg; a null image when the bytes are not a JPEG it can read.
QImage decodeJpeg(const QByteArray& bytes);

}  // namespace brassmill
