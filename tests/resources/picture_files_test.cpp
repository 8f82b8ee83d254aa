// The picture files as Windows and Qt read them: the program icon's entries, field by field, and
// the two button pictures.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace brassmill {
namespace {

// Yields the whole file, or an empty array when it can't be opened, so a missing file and an empty
// one look alike. Callers must test for that before reading fields: the icon fixture asserts that
// its bytes aren't empty, and the button test asks for 54 bytes.
QByteArray readResource(const char* name) {
    QFile file(QStringLiteral(RESOURCES_DIR "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Little-endian fields; reading past the end fails the test instead of reading garbage.
class Fields {
public:
    explicit Fields(const QByteArray& bytes) : bytes_(bytes) {}
    // Callers ask this before reading a block, since the readers below do no range check of their
    // own. The end is inclusive: a block that stops exactly at the last byte passes.
    bool has(qsizetype at, qsizetype count) const {
        return at >= 0 && count >= 0 && at + count <= bytes_.size();
    }
    // Going through unsigned char stops a byte such as 0xFF from being sign-extended to
    // 0xFFFFFFFF, which would spoil the wider fields built from it by OR.
    std::uint32_t u8(qsizetype at) const { return static_cast<unsigned char>(bytes_.at(at)); }
    std::uint32_t u16(qsizetype at) const { return u8(at) | u8(at + 1) << 8; }
    std::uint32_t u32(qsizetype at) const { return u16(at) | u16(at + 2) << 16; }
    std::int32_t s32(qsizetype at) const { return static_cast<std::int32_t>(u32(at)); }
    qsizetype size() const { return bytes_.size(); }

private:
    // Held by reference, not copied: the array must outlive this object, and a temporary must not
    // be passed in.
    const QByteArray& bytes_;
};

// One directory entry. The unsigned members hold the fields as stored; size is the width in pixels
// with the stored 0 already turned into 256, so later arithmetic uses size, not width.
struct IconEntry {
    int size;
    int bitCount;
    std::uint32_t colourCount, reserved, planes, bytes, offset, width, height;
};

// Walks the 6-byte header and then 16 bytes per entry, keeping directory order. It returns a
// value, so it can't use the ASSERT macros: a bad header or directory is recorded as a failure and
// an empty list is returned.
std::vector<IconEntry> iconEntries(const QByteArray& file) {
    const Fields fields(file);
    std::vector<IconEntry> entries;
    if (!fields.has(0, 6)) {
        ADD_FAILURE() << "no icon header";
        return entries;
    }
    EXPECT_EQ(fields.u16(0), 0u);
    EXPECT_EQ(fields.u16(2), 1u) << "type 1 is an icon";
    const int count = static_cast<int>(fields.u16(4));
    if (!fields.has(6, 16 * count)) {
        ADD_FAILURE() << "the directory runs past the file";
        return entries;
    }
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 16 * i;
        IconEntry entry{};
        entry.width = fields.u8(at);
        entry.height = fields.u8(at + 1);
        // One byte can't hold 256, so the format stores 0 for it.
        entry.size = entry.width == 0 ? 256 : static_cast<int>(entry.width);
        entry.colourCount = fields.u8(at + 2);
        entry.reserved = fields.u8(at + 3);
        entry.planes = fields.u16(at + 4);
        entry.bitCount = static_cast<int>(fields.u16(at + 6));
        entry.bytes = fields.u32(at + 8);
        entry.offset = fields.u32(at + 12);
        entries.push_back(entry);
    }
    return entries;
}

std::string describe(const IconEntry& entry) {
    return std::to_string(entry.size) + " px, " + std::to_string(entry.bitCount) + " bpp";
}

// Each test gets a freshly read file and its parsed directory. A fatal failure in SetUp keeps the
// test body from running.
class IconFile : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = readResource("brassmill.ico");
        ASSERT_FALSE(file_.isEmpty()) << "cannot read " RESOURCES_DIR "/brassmill.ico";
        entries_ = iconEntries(file_);
    }

    QByteArray file_;
    std::vector<IconEntry> entries_;
};

TEST_F(IconFile, HoldsTheFourteenImagesAtTheirSizesAndDepths) {
    std::vector<std::pair<int, int>> found;
    for (const IconEntry& entry : entries_) {
        found.emplace_back(entry.size, entry.bitCount);
    }
    std::vector<std::pair<int, int>> expected;
    for (int size : {48, 32, 16}) {
        expected.emplace_back(size, 4);
        expected.emplace_back(size, 8);
    }
    for (int size : {128, 96, 72, 64, 48, 32, 24, 16}) {
        expected.emplace_back(size, 32);
    }
    // Both lists are sorted, so the order of the directory doesn't matter, but a missing, extra or
    // repeated image does.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// Each entry's directory fields agree with its bitmap header, the bitmap is an uncompressed DIB
// (no PNG), and its stated length is exactly header, palette, colour rows and mask rows.
TEST_F(IconFile, EveryEntryIsAnUncompressedBitmapThatFillsItsBytes) {
    const Fields fields(file_);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    for (const IconEntry& entry : entries_) {
        SCOPED_TRACE(describe(entry));
        EXPECT_EQ(entry.height, entry.width);
        // An 8-bit image has 256 colours, too many for this one-byte field, so it holds 0 as the
        // 32-bit images do.
        EXPECT_EQ(entry.colourCount, entry.bitCount == 4 ? 16u : 0u);
        EXPECT_EQ(entry.reserved, 0u);
        EXPECT_EQ(entry.planes, 1u);
        // This and the 40-byte minimum must come before the header reads below, which rely on
        // both.
        ASSERT_TRUE(fields.has(entry.offset, entry.bytes)) << "the image runs past the file";
        ASSERT_GE(entry.bytes, 40u);
        spans.emplace_back(entry.offset, entry.bytes);

        const qsizetype at = entry.offset;
        EXPECT_NE(file_.mid(at, 8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(fields.u32(at), 40u) << "BITMAPINFOHEADER";
        EXPECT_EQ(fields.s32(at + 4), entry.size);
        EXPECT_EQ(fields.s32(at + 8), 2 * entry.size) << "colour rows and mask rows";
        EXPECT_EQ(fields.u16(at + 12), 1u);
        EXPECT_EQ(static_cast<int>(fields.u16(at + 14)), entry.bitCount);
        EXPECT_EQ(fields.u32(at + 16), 0u) << "BI_RGB";

        // The largest palette the depth allows: 16 entries at 4 bits, 256 at 8, none at 32.
        const std::uint32_t fullPalette = entry.bitCount <= 8 ? 1u << entry.bitCount : 0u;
        const std::uint32_t coloursUsed = fields.u32(at + 32);
        EXPECT_LE(coloursUsed, fullPalette);
        // A stored count of 0 means the full palette, not an empty one.
        const std::uint32_t palette = coloursUsed ? coloursUsed : fullPalette;
        // Rows are padded to whole 4-byte units. At 48 pixels and 4 bits, 192 bits take 24 bytes
        // and the 48 mask bits take 8, so the pixels fill 32 * 48 = 1536 bytes; with 16 palette
        // entries the image is 40 + 64 + 1536 = 1640 bytes.
        const std::uint32_t colourStride = (entry.size * entry.bitCount + 31) / 32 * 4;
        const std::uint32_t maskStride = (entry.size + 31) / 32 * 4;
        const std::uint32_t pixelBytes = (colourStride + maskStride) * entry.size;
        // Writers differ on whether the stated image size counts the mask rows; Windows reads
        // uncompressed rows by their dimensions, so any of the three is sound, anything else not.
        const std::uint32_t imageSize = fields.u32(at + 20);
        EXPECT_TRUE(imageSize == 0 || imageSize == colourStride * entry.size ||
                    imageSize == pixelBytes)
            << imageSize;
        EXPECT_EQ(entry.bytes, 40 + 4 * palette + pixelBytes);
    }
    // Once sorted by offset, comparing neighbours is enough to find an overlap. The first image
    // must start after the directory, at 6 + 16 * 14 = 230 for fourteen entries. Gaps are allowed.
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::uint32_t start =
            i == 0 ? 6 + 16 * spans.size() : spans[i - 1].first + spans[i - 1].second;
        EXPECT_GE(spans[i].first, start) << "images overlap each other or the directory";
    }
}

// Windows draws an image by its mask (and, at 32 bits, its alpha): the corner must come out
// transparent and the middle opaque, and a masked pixel must be black so it leaves the screen be.
TEST_F(IconFile, EveryImageIsTransparentAroundAndOpaqueInTheMiddle) {
    const Fields fields(file_);
    for (const IconEntry& entry : entries_) {
        SCOPED_TRACE(describe(entry));
        ASSERT_TRUE(fields.has(entry.offset, entry.bytes));
        const int size = entry.size;
        const int bits = entry.bitCount;
        const std::uint32_t coloursUsed = fields.u32(entry.offset + 32);
        const std::uint32_t palette = bits <= 8 ? (coloursUsed ? coloursUsed : 1u << bits) : 0u;
        // The parts follow one another: header, palette, colour rows, mask rows. For 16 pixels at
        // 4 bits with a full palette, colours start 104 bytes into the image, the mask at 104 + 8
        // * 16 = 232, and the end is at 296.
        const qsizetype colours = entry.offset + 40 + 4 * palette;
        const qsizetype colourStride = (size * bits + 31) / 32 * 4;
        const qsizetype mask = colours + colourStride * size;
        const qsizetype maskStride = (size + 31) / 32 * 4;
        ASSERT_LE(mask + maskStride * size, entry.offset + entry.bytes);

        // Rows are stored bottom-up.
        auto masked = [&](int x, int y) {
            // The leftmost pixel is the highest bit of its byte, so x = 0 shifts by 7 and x = 7 by
            // 0. A set bit means masked.
            return (fields.u8(mask + (size - 1 - y) * maskStride + x / 8) >> (7 - x % 8) & 1) != 0;
        };
        auto colourAt = [&](int x, int y) -> std::uint32_t {
            const qsizetype row = colours + (size - 1 - y) * colourStride;
            if (bits == 32) {
                return fields.u32(row + 4 * x);  // B, G, R, A
            }
            // At 4 bits, two pixels share a byte, with the even x in the high half.
            const std::uint32_t index =
                bits == 8 ? fields.u8(row + x) : fields.u8(row + x / 2) >> (x % 2 ? 0 : 4) & 0xF;
            EXPECT_LT(index, palette);
            // EXPECT_LT doesn't stop the test, so the index is clamped to keep this read inside
            // the palette. The mask drops the fourth byte of the entry, which is not part of the
            // colour.
            return fields.u32(entry.offset + 40 + 4 * std::min(index, palette - 1)) & 0xFFFFFF;
        };
        const int middle = size / 2;
        EXPECT_TRUE(masked(0, 0));
        EXPECT_TRUE(masked(size - 1, size - 1));
        EXPECT_FALSE(masked(middle, middle));
        // At 32 bits the value includes alpha, so 0 here demands a fully transparent corner as
        // well as a black one.
        EXPECT_EQ(colourAt(0, 0), 0u) << "a masked pixel that is not black";
        EXPECT_EQ(colourAt(size - 1, size - 1), 0u);
        if (bits == 32) {
            EXPECT_EQ(colourAt(middle, middle) >> 24, 0xFFu) << "the middle is not opaque";
        }
    }
}

// On Linux the window icon comes from this file through Qt's reader.
TEST_F(IconFile, QtReadsEveryImage) {
    QImageReader reader(QStringLiteral(RESOURCES_DIR "/brassmill.ico"));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    // Fatal, because the loop indexes entries_ by Qt's image number; it also expects Qt to number
    // the images in directory order.
    ASSERT_EQ(static_cast<std::size_t>(reader.imageCount()), entries_.size());
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << "image " << i << ": " << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), entries_[i].size) << "image " << i;
        EXPECT_EQ(image.height(), entries_[i].size) << "image " << i;
    }
}

// The button pictures: 16 x 16 uncompressed BMPs whose white background the buttons drop.
TEST(ButtonPictures, AreUncompressed16By16BitmapsOnWhite) {
    for (const char* name : {"compile.bmp", "close.bmp", "browse.bmp"}) {
        SCOPED_TRACE(name);
        const QByteArray file = readResource(name);
        const Fields fields(file);
        // 14 bytes of file header and 40 of bitmap header, which covers each fixed field read
        // below. A file that can't be read arrives empty and stops here.
        ASSERT_TRUE(fields.has(0, 54)) << "missing or too short";
        EXPECT_EQ(file.left(2), QByteArray("BM"));
        EXPECT_EQ(fields.u32(2), static_cast<std::uint32_t>(file.size()));
        EXPECT_EQ(fields.u32(14), 40u) << "BITMAPINFOHEADER";
        EXPECT_EQ(fields.s32(18), 16);
        // A BMP may store a negative height to mark rows that run top-down, so either sign is
        // accepted.
        EXPECT_EQ(std::abs(fields.s32(22)), 16);
        EXPECT_EQ(fields.u32(30), 0u) << "BI_RGB";
        const std::uint32_t bits = fields.u16(28);
        const std::uint32_t stride = (16 * bits + 31) / 32 * 4;
        // The pixel data starts at the offset stored at byte 10. At 24 bits a row takes 48 bytes,
        // so 768 must follow that offset; extra bytes after them are allowed.
        EXPECT_GE(static_cast<std::uint32_t>(file.size()), fields.u32(10) + stride * 16);

        const QImage image = QImage::fromData(file, "BMP");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(16, 16));
        const QRgb white = qRgb(255, 255, 255);
        EXPECT_EQ(image.pixel(0, 0), white);
        EXPECT_EQ(image.pixel(15, 15), white);
        int drawn = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                drawn += image.pixel(x, y) != white;
            }
        }
        // More than 16 of the 256 pixels must differ from pure white, so a blank or nearly blank
        // picture fails even though its corners are right.
        EXPECT_GT(drawn, 16) << "hardly anything drawn";
    }
}

}  // namespace
}  // namespace brassmill
