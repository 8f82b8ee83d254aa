#include "ui/jpeg_image.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace brassmill {
namespace {

QByteArray resourceBytes(const char* name) {
    QFile file(QStringLiteral(RESOURCES_DIR "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Encodes with libjpeg at full quality and without colour subsampling, so a decode should give
// the pixels back within a few levels.
QByteArray encodeJpeg(const QImage& source, bool grey) {
    const QImage image =
        source.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

// The largest difference in any channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// Both banners, for screens at 1x and at 2x.
TEST(DecodeJpeg, TheBannersComeOutAtTheirSizesAsQtsOwnReaderSeesThem) {
    const struct {
        const char* name;
        QSize size;
    } banners[] = {{"banner.jpg", {554, 150}}, {"banner@2x.jpg", {1108, 300}}};
    for (const auto& expected : banners) {
        SCOPED_TRACE(expected.name);
        const QByteArray bytes = resourceBytes(expected.name);
        ASSERT_FALSE(bytes.isEmpty()) << "cannot read " << expected.name;
        const QImage banner = decodeJpeg(bytes);
        ASSERT_FALSE(banner.isNull());
        EXPECT_EQ(banner.size(), expected.size);

        // A second decoder of the same file catches rows or channels put in the wrong place.
        if (!QImageReader::supportedImageFormats().contains("jpeg")) {
            GTEST_SKIP() << "Qt has no JPEG reader here to compare with";
        }
        const QImage reference = QImage::fromData(bytes, "JPEG");
        ASSERT_EQ(reference.size(), banner.size());
        EXPECT_LE(largestDifference(banner, reference), 2);
    }
}

// Smooth colour ramps survive JPEG almost unchanged; a width that is not a multiple of four
// catches rows written at the wrong stride, the ramps catch swapped channels.
TEST(DecodeJpeg, GivesBackThePixelsItWasGiven) {
    const struct {
        const char* name;
        int width, height;
        bool grey;
    } cases[] = {
        {"colour, odd width", 37, 5, false},
        {"one pixel", 1, 1, false},
        {"greyscale comes out as RGB", 9, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage source(c.width, c.height, QImage::Format_RGB32);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                source.setPixel(x, y, qRgb(20 + x * 6, 30 + y * 40, 230 - x * 5));
            }
        }
        if (c.grey) {
            source = source.convertToFormat(QImage::Format_Grayscale8)
                         .convertToFormat(QImage::Format_RGB32);
        }
        const QImage decoded = decodeJpeg(encodeJpeg(source, c.grey));
        ASSERT_FALSE(decoded.isNull());
        ASSERT_EQ(decoded.size(), source.size());
        EXPECT_LE(largestDifference(decoded, source), 6);
    }
}

// Damaged or foreign bytes give a null image; libjpeg must neither end the process nor hand
// back a half-grey picture.
TEST(DecodeJpeg, GivesANullImageForBytesItCannotRead) {
    const QByteArray banner = resourceBytes("banner.jpg");
    ASSERT_GT(banner.size(), 1000);
    const qsizetype frame = banner.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0) << "the banner has no baseline frame header";

    QByteArray zeroHeight = banner;
    zeroHeight[frame + 5] = 0;
    zeroHeight[frame + 6] = 0;
    QByteArray endInScan = banner;
    endInScan[banner.size() / 2] = '\xFF';
    endInScan[banner.size() / 2 + 1] = '\xD9';

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("not a picture at all")},
        {"a PNG signature", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"start-of-image marker only", QByteArray("\xFF\xD8", 2)},
        {"cut off inside the headers", banner.left(frame + 4)},
        {"cut off halfway through the picture", banner.left(banner.size() / 2)},
        {"height zero", zeroHeight},
        {"end marker in the middle of the picture", endInScan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(decodeJpeg(c.bytes).isNull());
    }
}

}  // namespace
}  // namespace brassmill
