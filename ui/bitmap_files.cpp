/*
 * Decodes .ico and .bmp bytes held in memory into ARGB32 images. Each entry point checks its own
 * file header, works out where the bitmap lies and passes that to decodeBitmap, which does the
 * pixel work for both; PNG icon entries go to Qt instead. Numbers and pixels are read through
 * Bytes, whose readers check no bounds, so a range must pass has before it is read. Malformed
 * input gives a null image or an empty list.
 */
#include "ui/bitmap_files.h"

#include <cstdint>

namespace brassmill {
namespace {

class Bytes {
public:
    explicit Bytes(const QByteArray& bytes) : bytes_(bytes) {}
    // Subtracts rather than adds, so a huge offset from the file cannot overflow; a size beyond
    // the data makes the right side negative and fails.
    bool has(qsizetype offset, qsizetype size) const {
        return offset >= 0 && size >= 0 && offset <= bytes_.size() - size;
    }
    std::uint32_t byte(qsizetype offset) const {
        // Without the unsigned cast a byte of 0xFF could sign-extend and spoil the shifts and ORs
        // below.
        return static_cast<unsigned char>(bytes_[offset]);
    }
    std::uint32_t word(qsizetype offset) const { return byte(offset) | byte(offset + 1) << 8; }
    std::uint32_t dword(qsizetype offset) const { return word(offset) | word(offset + 2) << 16; }

private:
    const QByteArray& bytes_;
};

// Where a device-independent bitmap's parts are: an .ico entry holds the colour rows at double
// height with the 1-bit transparency mask after them; a .bmp file says where its rows start and
// has no mask.
struct BitmapPlacement {
    qsizetype header;
    // One past the last byte the bitmap may use.
    qsizetype end;
    qsizetype pixels;  // -1: right after the palette
    bool iconEntry;
};

// BITMAPINFOHEADER, palette, the colour rows bottom-up and, in an icon, the transparency mask,
// rows padded to four bytes; uncompressed at 1, 4, 8, 24 or 32 bits per pixel.
QImage decodeBitmap(const Bytes& bytes, const BitmapPlacement& place) {
    const qsizetype start = place.header;
    if (!bytes.has(start, 40) || place.end - start < 40 || !bytes.has(start, place.end - start)) {
        return {};
    }
    const qsizetype headerSize = bytes.dword(start);
    const int width = static_cast<std::int32_t>(bytes.dword(start + 4));
    // An icon entry stating 64 rows holds 32 of colour and 32 of mask.
    const int height =
        static_cast<std::int32_t>(bytes.dword(start + 8)) / (place.iconEntry ? 2 : 1);
    const int bitCount = static_cast<int>(bytes.word(start + 14));
    const std::uint32_t compression = bytes.dword(start + 16);
    std::uint32_t paletteSize = bytes.dword(start + 32);
    // A negative height, which marks rows stored top-down, is refused here too. The 1024 limit
    // keeps the size sums below small.
    if (width <= 0 || width > 1024 || height <= 0 || height > 1024 || compression != 0 ||
        headerSize < 40 ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)) {
        return {};
    }
    // Zero means a full palette: 16 entries at 4 bits.
    if (bitCount <= 8 && paletteSize == 0) {
        paletteSize = 1U << bitCount;
    }
    if (bitCount > 8) {
        paletteSize = 0;
    }
    const qsizetype palette = start + headerSize;
    // Rounds up to whole 32-bit units: 5 pixels at 24 bits are 15 bytes, stored as 16.
    const qsizetype colourStride = ((qsizetype(width) * bitCount + 31) / 32) * 4;
    const qsizetype maskStride = ((qsizetype(width) + 31) / 32) * 4;
    const qsizetype colours =
        place.pixels >= 0 ? place.pixels : palette + qsizetype(paletteSize) * 4;
    const qsizetype mask = colours + colourStride * height;
    const qsizetype end = place.end;
    // The mask offset is also the end of the colour rows, so this one test proves every colour row
    // readable.
    if (!bytes.has(palette, qsizetype(paletteSize) * 4) || colours < start || mask > end) {
        return {};
    }
    // An icon whose mask is cut short still decodes, without the mask's transparency.
    const bool hasMask = place.iconEntry && mask + maskStride * height <= end;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const qsizetype row = colours + colourStride * (height - 1 - y);
        const qsizetype maskRow = mask + maskStride * (height - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb pixel = 0;
            if (bitCount == 32) {
                const qsizetype p = row + qsizetype(x) * 4;
                // An icon's fourth byte is its alpha; a plain bitmap's is unused.
                pixel = qRgba(int(bytes.byte(p + 2)), int(bytes.byte(p + 1)), int(bytes.byte(p)),
                              place.iconEntry ? int(bytes.byte(p + 3)) : 255);
            } else if (bitCount == 24) {
                const qsizetype p = row + qsizetype(x) * 3;
                pixel = qRgb(int(bytes.byte(p + 2)), int(bytes.byte(p + 1)), int(bytes.byte(p)));
            } else {
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12: byte
                // 1, shift 0, the low half.
                const qsizetype bit = qsizetype(x) * bitCount;
                const std::uint32_t index =
                    (bytes.byte(row + bit / 8) >> (8 - bitCount - bit % 8)) &
                    ((1U << bitCount) - 1);
                const qsizetype entry = palette + qsizetype(index) * 4;
                // An index past the palette leaves the pixel at 0, fully transparent.
                if (index < paletteSize) {
                    pixel = qRgb(int(bytes.byte(entry + 2)), int(bytes.byte(entry + 1)),
                                 int(bytes.byte(entry)));
                }
            }
            // A set mask bit is transparent; 32-bit images carry their own alpha.
            if (bitCount != 32 && hasMask &&
                ((bytes.byte(maskRow + x / 8) >> (7 - x % 8)) & 1U) != 0) {
                pixel = 0;
            }
            line[x] = pixel;
        }
    }
    return image;
}

}  // namespace

QList<QImage> decodeIconFile(const QByteArray& data) {
    const Bytes bytes(data);
    if (!bytes.has(0, 6) || bytes.word(0) != 0 || bytes.word(2) != 1) {
        return {};
    }
    const int count = static_cast<int>(bytes.word(4));
    QList<QImage> images;
    // One bad entry discards the whole list, so callers never get a partial icon.
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + qsizetype(i) * 16;
        if (!bytes.has(entry, 16)) {
            return {};
        }
        const qsizetype size = bytes.dword(entry + 8);
        const qsizetype offset = bytes.dword(entry + 12);
        QImage image;
        if (bytes.has(offset, 8) && data.mid(offset, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
            image = QImage::fromData(data.mid(offset, size), "PNG");
        } else {
            image = decodeBitmap(bytes, {offset, offset + size, -1, true});
        }
        if (image.isNull()) {
            return {};
        }
        // Qt may return a PNG in another format; this makes the list uniform.
        images.push_back(image.convertToFormat(QImage::Format_ARGB32));
    }
    return images;
}

QImage decodeBmpFile(const QByteArray& data) {
    const Bytes bytes(data);
    if (!bytes.has(0, 14) || data.left(2) != "BM") {
        return {};
    }
    // The info header follows the 14-byte file header, whose dword at 10 locates the pixels.
    return decodeBitmap(bytes, {14, data.size(), qsizetype(bytes.dword(10)), false});
}

}  // namespace brassmill
