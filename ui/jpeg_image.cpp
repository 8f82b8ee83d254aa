#include "ui/jpeg_image.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <limits>

#include <QtGlobal>

#include <jpeglib.h>

namespace brassmill {
namespace {

// libjpeg's own handler ends the process on a damaged file; ours jumps back into the decode.
struct JpegErrors {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
};

[[noreturn]] void jumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// A warning means damaged data that libjpeg would patch over (a cut-off file comes out with
// grey rows), so it fails the decode as well. Nothing is printed.
void jumpOnWarning(j_common_ptr info, int level) {
    if (level < 0) {
        jumpOnError(info);
    }
}

// Owns the decompressor, so it is destroyed on every path, the jump back from an error included.
struct JpegDecompression {
    JpegDecompression() = default;
    JpegDecompression(const JpegDecompression&) = delete;
    JpegDecompression& operator=(const JpegDecompression&) = delete;
    ~JpegDecompression() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }

    jpeg_decompress_struct info{};
    JpegErrors errors{};
    bool created = false;
};

// Every libjpeg call sits under the one setjmp here. No object with a destructor lives in this
// frame across a call that may jump, and what the caller keeps is only read after a success.
bool decodeInto(JpegDecompression& jpeg, const QByteArray& bytes, QImage& image) {
    jpeg.info.err = jpeg_std_error(&jpeg.errors.manager);
    jpeg.errors.manager.error_exit = jumpOnError;
    jpeg.errors.manager.emit_message = jumpOnWarning;
    if (setjmp(jpeg.errors.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&jpeg.info);
    jpeg.created = true;
    // Older libjpeg takes a non-const buffer; it only reads it.
    jpeg_mem_src(&jpeg.info, reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData())),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&jpeg.info, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    // Straight into the pixel layout a pixmap keeps (0xffRRGGBB words; libjpeg-turbo sets the
    // padding byte to 0xFF): converting a picture this large would start Qt's thread pool.
    jpeg.info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_start_decompress(&jpeg.info);
    if (jpeg.info.output_components != 4) {
        return false;
    }
    image = QImage(static_cast<int>(jpeg.info.output_width),
                   static_cast<int>(jpeg.info.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        return false;  // too large to hold
    }
    while (jpeg.info.output_scanline < jpeg.info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(jpeg.info.output_scanline));
        jpeg_read_scanlines(&jpeg.info, &row, 1);
    }
    jpeg_finish_decompress(&jpeg.info);
    return true;
}

}  // namespace

QImage decodeJpeg(const QByteArray& bytes) {
    if (static_cast<unsigned long long>(bytes.size()) > std::numeric_limits<unsigned long>::max()) {
        return {};
    }
    JpegDecompression jpeg;
    QImage image;
    if (!decodeInto(jpeg, bytes, image)) {
        return {};
    }
    return image;
}

}  // namespace brassmill
