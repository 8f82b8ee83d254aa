// Draws Brassmill's pictures from code and writes them into the resources folder: the banner
// (banner.jpg), the button pictures (compile.bmp, close.bmp, browse.bmp) and the program icon
// (brassmill.ico). The files are committed; run this by hand after changing a drawing:
//
//   cmake --build build --target make_pictures
//   build/bin/make_pictures resources [--preview DIR]
//
// --preview also writes PNG contact sheets of what was written, read back from the files, to DIR.
// The banner's lettering uses the DejaVu fonts (Debian package fonts-dejavu-core).
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace brassmill {
namespace {

// Builds pictures in memory with Qt, encodes them as JPEG, BMP and ICO bytes, and writes them to a
// resources folder. Control runs from main through run: a draw function returns a QImage, an
// encoder turns it into a byte array, and writeFile stores that. The BMP and ICO formats are laid
// out by hand through Bytes, while the JPEG goes through libjpeg. The icon comes from one set of
// proportions, drawn either smoothly or pixel by pixel, and is then cut down to a palette for its
// 4- and 8-bit images. Errors travel as exceptions to main, and the optional previews must come
// last because they read the written files back.
constexpr double kPi = std::numbers::pi;
// Used as the backdrop of the preview sheets. The banner preview's caption spells the same value
// out as #F0FBFF, so change the two together.
constexpr QRgb kWindowBackground = qRgb(0xF0, 0xFB, 0xFF);
// Keep the slash at the end: loadFont joins the file name straight onto this string.
const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// --- little-endian byte output for the Windows file formats ---

class Bytes {
public:
    // Keeps the low eight bits and drops the rest without complaint, so callers can pass a wider
    // value. An icon side of 256, for instance, would come out as 0.
    void u8(unsigned value) { data_.push_back(static_cast<char>(value & 0xFF)); }
    // Low byte first: 0x1234 goes out as 34 12. The high half needs no mask here because u8
    // applies one.
    void u16(unsigned value) {
        u8(value);
        u8(value >> 8);
    }
    // Two 16-bit halves, the low one first, so 822 (0x336) goes out as 36 03 00 00.
    void u32(std::uint32_t value) {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void append(const QByteArray& bytes) { data_.append(bytes); }
    const QByteArray& data() const { return data_; }

private:
    QByteArray data_;
};

// Replaces the file's old contents. A short write counts as a failure just as a failed open does,
// and both throw, which ends the run with main's error status.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// --- shapes ---

// A spur gear's outline, as a polygon: trapezoid teeth on a root circle.
QPainterPath gearOutline(QPointF centre, double rootRadius, double tipRadius, int teeth,
                         double phase) {
    // The angle from one tooth to the next. Of it the tooth's foot takes 0.56 and its tip 0.34,
    // leaving 0.44 for the gap. With 8 teeth that is 45 degrees, with a foot of 25.2 and a tip of
    // 15.3.
    const double step = 2 * kPi / teeth;
    const double baseHalf = step * 0.28;
    const double tipHalf = step * 0.17;
    // Polar to picture coordinates. Since y grows downwards in an image, a growing angle turns
    // clockwise on screen.
    auto at = [&](double radius, double angle) {
        return centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    };
    QPolygonF points;
    for (int tooth = 0; tooth < teeth; ++tooth) {
        const double angle = phase + tooth * step;
        // The points must follow one another in order of angle: up the tooth's first flank, across
        // the tip, down the second flank. Any other order would make the polygon cross itself.
        points << at(rootRadius, angle - baseHalf) << at(tipRadius, angle - tipHalf)
               << at(tipRadius, angle + tipHalf) << at(rootRadius, angle + baseHalf);
        // The root circle between this tooth and the next, in short chords.
        const double gapStart = angle + baseHalf;
        const double gapEnd = angle + step - baseHalf;
        // Runs from 1 to 5 because the gap's two ends are already the feet of the neighbouring
        // teeth. The five points between them make six chords, so a tooth with its gap adds nine
        // points in all.
        for (int i = 1; i < 6; ++i) {
            points << at(rootRadius, gapStart + (gapEnd - gapStart) * i / 6);
        }
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

// The radius is passed twice because addEllipse takes a horizontal and a vertical one.
QPainterPath circle(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// The part of `shape` more than `width` inside its edge: painting it over the whole shape
// leaves an outline of that width.
QPainterPath inset(const QPainterPath& shape, double width) {
    // A stroke lies half inside and half outside the line it follows. Doubling the width therefore
    // cuts exactly `width` off the inside; for an outline of 2 the stroke is 4 wide. The mitred
    // joins keep the corners of the remaining shape sharp.
    QPainterPathStroker stroker;
    stroker.setWidth(2 * width);
    stroker.setJoinStyle(Qt::MiterJoin);
    return shape.subtracted(stroker.createStroke(shape));
}

// An arrow pointing down, its shaft from `top` and its tip at `tip`.
QPainterPath downArrow(double centreX, double top, double tip, double shaftHalf, double headHalf,
                       double headTop) {
    // Seven corners, clockwise on screen from the shaft's upper left. Callers keep top < headTop <
    // tip and shaftHalf < headHalf; otherwise the head would fold over the shaft.
    QPolygonF points;
    points << QPointF(centreX - shaftHalf, top) << QPointF(centreX + shaftHalf, top)
           << QPointF(centreX + shaftHalf, headTop) << QPointF(centreX + headHalf, headTop)
           << QPointF(centreX, tip) << QPointF(centreX - headHalf, headTop)
           << QPointF(centreX - shaftHalf, headTop);
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

// The gradient runs light to dark from `from` to `to`, so swapping the two points lights a shape
// from the opposite side, which is how the banner's hubs look raised. brassAt reads these same
// stops, so a change here also recolours the icon images drawn pixel by pixel.
QLinearGradient brassGradient(QPointF from, QPointF to) {
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0.0, QColor(0xFA, 0xE3, 0x9C));
    gradient.setColorAt(0.35, QColor(0xDC, 0xAE, 0x4E));
    gradient.setColorAt(0.7, QColor(0xB0, 0x7D, 0x26));
    gradient.setColorAt(1.0, QColor(0x7A, 0x52, 0x14));
    return gradient;
}

// Spreads an image's alpha over `radius` pixels (three box passes come close to a Gaussian).
QImage blurredAlpha(const QImage& source, int radius) {
    // The alpha is copied into a plain integer array so that the passes can work on it in place;
    // the colours of the source are not used.
    const int width = source.width();
    const int height = source.height();
    std::vector<int> alpha(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            alpha[static_cast<std::size_t>(y) * width + x] = qAlpha(source.pixel(x, y));
        }
    }
    std::vector<int> line;
    // One box pass along `count` lines of `length` pixels. The index function maps a line and a
    // position to an array slot, which lets the same code run over rows and over columns.
    auto pass = [&](int count, int length, auto index) {
        line.assign(length, 0);
        for (int n = 0; n < count; ++n) {
            for (int i = 0; i < length; ++i) {
                int sum = 0;
                // Positions past either end are clamped to the end pixel, so the divisor stays the
                // same along the whole line. With radius 3 the window is 7 wide, and a lone 255
                // becomes 36 in seven neighbouring pixels.
                for (int k = -radius; k <= radius; ++k) {
                    sum += alpha[index(n, std::clamp(i + k, 0, length - 1))];
                }
                line[i] = sum / (2 * radius + 1);
            }
            // Written back after the whole line is summed. Storing the averages straight into the
            // array would feed already blurred values into the next sums.
            for (int i = 0; i < length; ++i) {
                alpha[index(n, i)] = line[i];
            }
        }
    };
    // Each round blurs the rows and then the columns, which together equal a square box. Three
    // rounds carry alpha up to 3 * radius pixels along either axis: 9 for the gears' shadow, 6 for
    // the title's.
    for (int round = 0; round < 3; ++round) {
        pass(height, width, [&](int y, int x) { return static_cast<std::size_t>(y) * width + x; });
        pass(width, height, [&](int x, int y) { return static_cast<std::size_t>(y) * width + x; });
    }
    QImage result(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The result is black with the blurred alpha, ready to be painted as a shadow; callers
            // set its strength with the painter's opacity.
            result.setPixel(x, y, qRgba(0, 0, 0, alpha[static_cast<std::size_t>(y) * width + x]));
        }
    }
    return result;
}

// --- the banner ---

QString loadFont(const char* fileName) {
    // Loads a font from its file and returns the first family name it registers. Registration
    // needs a live QGuiApplication. A font that fails to load throws, since Qt would otherwise
    // substitute another one and silently change the lettering.
    const QString path = QString::fromLatin1(kFontFolder) + QString::fromLatin1(fileName);
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (id < 0 || families.isEmpty()) {
        throw std::runtime_error("cannot load the font " + path.toStdString() +
                                 " (install fonts-dejavu-core)");
    }
    return families.first();
}

// The size is in pixels rather than points, so the lettering does not depend on the platform's
// dots per inch. Hinting is turned down so that glyph outlines are not bent to the pixel grid.
QFont fontOf(const QString& family, int pixelSize, bool bold) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The pitch radius lies between the gap bottoms and the tooth tips; two gears mesh where their
// pitch circles touch. The phase is the angle of tooth 0 in radians.
struct Gear {
    QPointF centre;
    double pitchRadius;
    int teeth;
    double phase;
};

// One gear of the banner: brass face, a hub, round lightening holes through the web.
void drawBannerGear(QPainter& painter, const Gear& gear, double addendum) {
    // Teeth reach one addendum beyond the pitch circle and 1.15 addenda below it, so a tip has
    // clearance at the bottom of a facing gap. With an addendum of 5 the tip is 5 outside and the
    // root 5.75 inside. The proportions of hub, holes and rim all follow from the root radius.
    const QPointF c = gear.centre;
    const double tip = gear.pitchRadius + addendum;
    const double root = gear.pitchRadius - addendum * 1.15;
    QPainterPath body = gearOutline(c, root, tip, gear.teeth, gear.phase);
    const double hubRadius = root * 0.36;
    const double holeRadius = root * 0.16;
    // The bore is cut out of the body here and out of the hub further down with the same radius,
    // so the backdrop shows through both.
    body = body.subtracted(circle(c, hubRadius * 0.45));
    const int holes = gear.teeth >= 14 ? 6 : 5;
    // Very small gears keep a solid web. The banner's smallest, with 8 teeth, has a root of about
    // 21 and just passes this test, so a slightly smaller tooth pitch would take its holes away.
    if (root > 20) {
        for (int i = 0; i < holes; ++i) {
            // Holes are spaced evenly, starting half a spacing past the phase. Their centres lie
            // at 0.57 of the root radius and they are 0.16 of it wide to each side, so they cover
            // 0.41 to 0.73: clear of the hub at 0.36 and of the rim at 0.84.
            const double angle = gear.phase + i * 2 * kPi / holes + kPi / holes;
            const double distance = (hubRadius + root * 0.78) / 2;
            body = body.subtracted(circle(
                c + QPointF(distance * std::cos(angle), distance * std::sin(angle)), holeRadius));
        }
    }
    painter.setPen(QPen(QColor(0x4A, 0x31, 0x08), 1.4));
    // The gradient spans the gear's own square from upper left to lower right, so gears of
    // different sizes get the same range of tones.
    painter.setBrush(brassGradient(c - QPointF(tip, tip), c + QPointF(tip, tip)));
    painter.drawPath(body);

    // A turned rim just inside the root and a raised hub catch the light the other way.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x6E, 0x4A, 0x12, 150), 1.2));
    painter.drawEllipse(c, root * 0.84, root * 0.84);
    // The pale circle is drawn 1.3 pixels outside the dark one, and the pair reads as a groove.
    painter.setPen(QPen(QColor(0xFF, 0xF0, 0xC0, 110), 1.0));
    painter.drawEllipse(c, root * 0.84 + 1.3, root * 0.84 + 1.3);
    QPainterPath hub = circle(c, hubRadius).subtracted(circle(c, hubRadius * 0.45));
    painter.setPen(QPen(QColor(0x4A, 0x31, 0x08), 1.2));
    painter.setBrush(
        brassGradient(c + QPointF(hubRadius, hubRadius), c - QPointF(hubRadius, hubRadius)));
    painter.drawPath(hub);
}

// A big gear and two small ones meshing with it: their teeth fall into its gaps.
std::vector<Gear> bannerGears() {
    // The radius follows from the tooth count: 18 teeth give 18 * 21 / (2 * pi), about 60.2
    // pixels, and 10 teeth about 33.4. Gears sized in any other way would have teeth of unequal
    // width.
    const double toothPitch = 21.0;  // the same arc per tooth, so the teeth mesh
    auto radiusFor = [&](int teeth) { return teeth * toothPitch / (2 * kPi); };
    std::vector<Gear> gears;
    gears.push_back({QPointF(470, 98), radiusFor(18), 18, 0.1});
    auto meshWith = [&](const Gear& driver, int teeth, double direction) {
        const double radius = radiusFor(teeth);
        // Placing the centres this far apart makes the pitch circles touch at one point. For the
        // 10-tooth gear it is about 60.2 + 33.4 = 93.6 pixels, measured in the given direction
        // from the driver's centre.
        const double distance = driver.pitchRadius + radius;
        const QPointF centre =
            driver.centre + QPointF(distance * std::cos(direction), distance * std::sin(direction));
        // The driver's tooth angle nearest the contact line, then the gap opposite it.
        const double driverStep = 2 * kPi / driver.teeth;
        const double offset = std::remainder(direction - driver.phase, driverStep);
        const double ownStep = 2 * kPi / teeth;
        const double phase = direction + kPi + ownStep / 2 - offset * driver.teeth / teeth;
        return Gear{centre, radius, teeth, phase};
    };
    // Directions are in radians with y downwards, so the negative angles put both small gears
    // above the big one's centre: this one to the left, the next to the right.
    gears.push_back(meshWith(gears[0], 10, -2.25));
    gears.push_back(meshWith(gears[0], 8, -0.55));
    return gears;
}

// Paints from back to front: backdrop, bits, gears, title, rule and bottom edge. Later layers
// cover earlier ones, so the order of the blocks matters. Throws through loadFont when a font is
// missing.
QImage drawBanner() {
    const int width = 554;
    const int height = 150;
    QImage banner(width, height, QImage::Format_RGB32);
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Deep teal, lighter where the name stands.
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0.0, QColor(0x0C, 0x4A, 0x52));
    sky.setColorAt(0.55, QColor(0x0F, 0x5E, 0x66));
    sky.setColorAt(1.0, QColor(0x08, 0x36, 0x3D));
    // This opaque fill covers the whole image, which starts with undefined pixels. Everything
    // after it may be translucent.
    painter.fillRect(banner.rect(), sky);
    QRadialGradient glow(QPointF(150, 62), 230);
    glow.setColorAt(0.0, QColor(0x3F, 0xA6, 0xA4, 110));
    glow.setColorAt(1.0, QColor(0x3F, 0xA6, 0xA4, 0));
    painter.fillRect(banner.rect(), glow);

    // Faint columns of bits drifting behind the gears: what the compiler makes of a plugin.
    const QString mono = loadFont("DejaVuSansMono.ttf");
    painter.setFont(fontOf(mono, 10, false));
    // A fixed seed, so the same bits come out on each run and the banner does not change without a
    // change to the drawing.
    std::uint32_t bits = 0x9E3779B9u;
    for (int column = 0; column < 22; ++column) {
        const int x = 300 + column * 12;
        // Fades the columns in from the left: column 0 is fully transparent, column 3 has half the
        // strength, and from column 6 on it is full.
        const double fade = std::min(1.0, column / 6.0);
        for (int row = 0; row < 12; ++row) {
            // A linear congruential step that relies on unsigned wrap-around at 32 bits. The digit
            // is taken from bit 28 because the low bits of such a generator repeat after very
            // short periods.
            bits = bits * 1664525u + 1013904223u;
            // Three staggered heights, 0, 4 and 8 pixels down, keep neighbouring columns from
            // lining up into rows.
            const int y = 11 + row * 13 + (column % 3) * 4;
            painter.setPen(QColor(0x9F, 0xE3, 0xDC, static_cast<int>(34 * fade)));
            painter.drawText(x, y, QString(QChar((bits >> 28) & 1 ? '1' : '0')));
        }
    }

    // Gears and their soft shadow.
    const std::vector<Gear> gears = bannerGears();
    const double addendum = 5.0;
    // The gears get a transparent layer of their own because the shadow is made from its alpha. On
    // the opaque banner there would be no silhouette to blur.
    QImage shapes(width, height, QImage::Format_ARGB32_Premultiplied);
    shapes.fill(Qt::transparent);
    {
        QPainter shapePainter(&shapes);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        for (const Gear& gear : gears) {
            drawBannerGear(shapePainter, gear, addendum);
        }
    }
    // The shadow goes down first, shifted right and down to suit light from the upper left. The
    // opacity must then return to 1, or the gears themselves would be painted translucent.
    const QImage shadow = blurredAlpha(shapes, 3);
    painter.setOpacity(0.55);
    painter.drawImage(QPointF(3, 4), shadow);
    painter.setOpacity(1.0);
    painter.drawImage(QPointF(0, 0), shapes);

    // The name, in brass, with a soft shadow of its own.
    const QString serif = loadFont("DejaVuSerif-Bold.ttf");
    const QString sans = loadFont("DejaVuSans.ttf");
    const QFont titleFont = fontOf(serif, 54, true);
    const QPointF titleAt(30, 80);
    // The title is turned into a path so that the shadow, the fill and the outline all come from
    // one shape. The point given is the left end of the text's baseline, not its upper corner.
    QPainterPath title;
    title.addText(titleAt, titleFont, QStringLiteral("Brassmill"));
    QImage titleShape(width, height, QImage::Format_ARGB32_Premultiplied);
    titleShape.fill(Qt::transparent);
    {
        QPainter titlePainter(&titleShape);
        titlePainter.setRenderHint(QPainter::Antialiasing);
        titlePainter.fillPath(title, Qt::black);
    }
    painter.setOpacity(0.6);
    painter.drawImage(QPointF(2, 3), blurredAlpha(titleShape, 2));
    painter.setOpacity(1.0);
    // The fill runs over the height of the letters actually drawn, so its colours stay in place on
    // them if the font size or position changes. The close stops at 0.45 and 0.55 make a crease
    // halfway down.
    const QRectF titleBox = title.boundingRect();
    QLinearGradient titleFill(titleBox.topLeft(), titleBox.bottomLeft());
    titleFill.setColorAt(0.0, QColor(0xFF, 0xF1, 0xC4));
    titleFill.setColorAt(0.45, QColor(0xE8, 0xBA, 0x55));
    titleFill.setColorAt(0.55, QColor(0xCF, 0x9A, 0x34));
    titleFill.setColorAt(1.0, QColor(0x9C, 0x6A, 0x1A));
    painter.setPen(QPen(QColor(0x4A, 0x31, 0x08), 1.0));
    painter.setBrush(titleFill);
    painter.drawPath(title);

    // A brass rule, then what the program is.
    QLinearGradient rule(QPointF(30, 0), QPointF(330, 0));
    rule.setColorAt(0.0, QColor(0xDC, 0xAE, 0x4E, 255));
    rule.setColorAt(1.0, QColor(0xDC, 0xAE, 0x4E, 0));
    painter.fillRect(QRectF(32, 95, 300, 1.5), rule);
    painter.setFont(fontOf(sans, 16, false));
    painter.setPen(QColor(0xD6, 0xF2, 0xEF));
    painter.drawText(QPointF(33, 120), QStringLiteral("AMX Mod X plugin compiler"));

    // A thin brass edge where the banner meets the window.
    QLinearGradient edge(QPointF(0, 0), QPointF(width, 0));
    edge.setColorAt(0.0, QColor(0xB0, 0x7D, 0x26));
    edge.setColorAt(0.5, QColor(0xF2, 0xD3, 0x82));
    edge.setColorAt(1.0, QColor(0xB0, 0x7D, 0x26));
    painter.fillRect(QRectF(0, height - 3, width, 3), edge);
    // Ends painting before the image is handed back, so no painter is still active on it.
    painter.end();
    return banner;
}

// Baseline JPEG, full-resolution colour so the lettering keeps clean edges.
QByteArray encodeJpeg(const QImage& image, int quality) {
    // Packs the pixels as three bytes in red, green, blue order, which is what the two input
    // settings below announce to libjpeg.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);  // a failure here ends the tool with libjpeg's message
    jpeg_create_compress(&info);
    // A null buffer with size 0 asks libjpeg to allocate the output and to enlarge it as needed.
    // Both variables hold their final values only after jpeg_finish_compress, and the memory is
    // then ours to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space set beforehand, and must come before the quality and sampling
    // settings, which it would otherwise overwrite.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // The defaults store colour at half resolution in both directions. Factors of 1 for all three
    // components turn that off.
    for (int component = 0; component < 3; ++component) {
        info.comp_info[component].h_samp_factor = 1;
        info.comp_info[component].v_samp_factor = 1;
    }
    // Huffman tables are computed for this picture instead of taken from the standard set: a
    // smaller file for a second pass over the data.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    // next_scanline is advanced by jpeg_write_scanlines, so the loop has no counter of its own.
    // The cast is there because the library's row type is not const.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copies the bytes, so the library's buffer can be freed straight afterwards.
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

// --- the button pictures: pixel art, white is the transparent colour ---

QImage pixelArt(const std::array<const char*, 16>& rows,
                const std::vector<std::pair<char, QRgb>>& colours) {
    // Draws one pixel per character. A character without an entry in `colours`, such as the dots,
    // stays white. There must be 16 strings of at least 16 characters: the loops read that many
    // without checking.
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const char key = rows[y][x];
            QRgb rgb = qRgb(255, 255, 255);
            for (const auto& [name, value] : colours) {
                if (name == key) {
                    rgb = value;
                }
            }
            image.setPixel(x, y, rgb);
        }
    }
    return image;
}

// A green arrow pointing down beside rows of bits: compile.
QImage drawCompileButton() {
    // The lighter green runs down the left of the arrow, as if lit from that side. The bits are
    // drawn in their own colour, 'k', so they can be recoloured without touching the arrow.
    return pixelArt(
        {
            "................",
            "..ooooo.........",
            "..oLGGo....k...k",
            "..oLGGo...k.k.kk",
            "..oLGGo...k.k..k",
            "..oLGGo...k.k..k",
            "..oLGGo....k...k",
            "..oLGGo.........",
            "..oLGGo.........",
            "oooLGGooo..k..k.",
            "oLLGGGGGo.kk.k.k",
            ".oLGGGGo...k.k.k",
            "..oGGGo....k.k.k",
            "...oGo.....k..k.",
            "....o...........",
            "................",
        },
        {{'o', qRgb(0x10, 0x62, 0x1C)},
         {'G', qRgb(0x2E, 0xA8, 0x3C)},
         {'L', qRgb(0x8C, 0xE0, 0x8C)},
         {'k', qRgb(0x1C, 0x5C, 0x70)}});
}

// A red cross: close.
QImage drawCloseButton() {
    // The cross is symmetrical from left to right and from top to bottom, so a change to one arm
    // has to be repeated in the other three.
    return pixelArt(
        {
            "................",
            ".ooo........ooo.",
            ".oRRo......oRRo.",
            ".oRRRo....oRRRo.",
            "..oRRRo..oRRRo..",
            "...oRRRooRRRo...",
            "....oRRRRRRo....",
            ".....oRRRRo.....",
            ".....oRRRRo.....",
            "....oRRRRRRo....",
            "...oRRRooRRRo...",
            "..oRRRo..oRRRo..",
            ".oRRRo....oRRRo.",
            ".oRRo......oRRo.",
            ".ooo........ooo.",
            "................",
        },
        {{'o', qRgb(0x8A, 0x10, 0x10)}, {'R', qRgb(0xE0, 0x28, 0x20)}});
}

// An open folder: browse for a file.
QImage drawBrowseButton() {
    // Opaque parts must avoid pure white, which is why the highlight 'L' is a pale yellow: a white
    // pixel inside the folder would turn into a hole.
    return pixelArt(
        {
            "................",
            "................",
            ".oooo...........",
            "oLLLLo..........",
            "oLYYYLooooooo...",
            "oLYYYYYYYYYYYo..",
            "oLYYoooooooooooo",
            "oLYoLLLLLLLLLLLo",
            "oLYoLYYYYYYYYYo.",
            "oLoLYYYYYYYYYYo.",
            "oLoLYYYYYYYYYo..",
            "ooLYYYYYYYYYYo..",
            "ooLYYYYYYYYYo...",
            "ooooooooooooo...",
            "................",
            "................",
        },
        {{'o', qRgb(0x7A, 0x5A, 0x10)},
         {'Y', qRgb(0xE8, 0xB8, 0x3A)},
         {'L', qRgb(0xF8, 0xE0, 0x98)}});
}

// Uncompressed 24-bit BMP, rows bottom-up, each padded to four bytes.
QByteArray encodeBmp(const QImage& image) {
    const int width = image.width();
    const int height = image.height();
    // Rounds the row length up to a multiple of four. A 16-pixel row is 48 bytes and needs no
    // padding; a 17-pixel row would be 51 bytes and be padded to 52.
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(stride * height);
    Bytes out;
    out.u8('B');
    out.u8('M');
    // The whole file's size: 14 bytes of file header, 40 of info header, then the pixels. For a 16
    // x 16 picture that is 54 + 768 = 822. The pixels start at byte 54, written two fields further
    // on.
    out.u32(14 + 40 + pixelBytes);
    out.u32(0);
    out.u32(14 + 40);
    out.u32(40);
    out.u32(static_cast<std::uint32_t>(width));
    // A positive height tells readers that the rows run bottom-up, so it has to agree with the
    // direction of the loop below.
    out.u32(static_cast<std::uint32_t>(height));
    out.u16(1);
    out.u16(24);
    out.u32(0);  // BI_RGB
    out.u32(pixelBytes);
    out.u32(3780);  // 96 dots per inch
    out.u32(3780);
    out.u32(0);
    out.u32(0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const QRgb rgb = image.pixel(x, y);
            // BMP stores blue first; writing red first would swap the two colours.
            out.u8(qBlue(rgb));
            out.u8(qGreen(rgb));
            out.u8(qRed(rgb));
        }
        for (int pad = width * 3; pad < stride; ++pad) {
            out.u8(0);
        }
    }
    return out.data();
}

// --- the program icon: a brass gear with a green arrow pointing down ---

// The motif's shapes in pixels; the arrow's straight edges fall on whole pixels.
struct IconShapes {
    QPainterPath gear, face, arrow;
    double shaftLeft;  // the shaft's left edge, where its highlight runs
    double headTop;
};

// Scales the motif to a side length. At 48 pixels the shaft is 10 wide, the head 24 wide, and the
// arrow runs from y = 6 to y = 42 with its head starting at 24. The callers' sizes are all even,
// which makes the centre a whole number and, with the rounded halves, keeps the edges on whole
// pixels.
IconShapes iconShapes(int size) {
    const double s = size;
    const QPointF centre(s / 2, s / 2);
    // At least 2, so that the shaft stays four pixels wide in small images and has room for fill
    // between its outlines.
    const double shaftHalf = std::max(2.0, std::round(s * 0.1));
    const double headHalf = std::round(s * 0.25);
    const double top = std::round(s * 0.125);
    const double headTop = std::round(s * 0.5);
    const double tip = std::round(s * 0.875);
    // The tip radius stops just short of the image's border. The phase of minus half a tooth step
    // puts gaps, not teeth, at the top, bottom, left and right.
    return {gearOutline(centre, s * 0.38, s * 0.5 - 0.01, 8, -kPi / 8), circle(centre, s * 0.29),
            downArrow(s / 2, top, tip, shaftHalf, headHalf, headTop), s / 2 - shaftHalf, headTop};
}

// Colours are opaque as qRgb makes them. That is what lets 0 serve as the mark for the gradient:
// even black is 0xFF000000 and so differs from it.
struct IconColours {
    QRgb gearOutline;
    QRgb gearLight;  // the flat gear's bevel
    QRgb faceOutline;
    QRgb face;
    QRgb arrowOutline;
    QRgb arrowFill;
    QRgb arrowLight;  // down the shaft's left side
    QRgb gearFill;    // 0 for the brass gradient
    QRgb smallGearEdge;
    QRgb smallGearFill;  // 0 for the brass gradient
};

// Only colours of the 16-colour set, so the 4-bit images need no dithering.
const IconColours kFlatColours{.gearOutline = qRgb(0, 0, 0),
                               .gearLight = qRgb(255, 255, 0),
                               .faceOutline = qRgb(0, 0, 0),
                               .face = qRgb(255, 255, 255),
                               .arrowOutline = qRgb(0, 0, 0),
                               .arrowFill = qRgb(0, 128, 0),
                               .arrowLight = qRgb(0, 255, 0),
                               .gearFill = qRgb(128, 128, 0),
                               .smallGearEdge = qRgb(128, 128, 0),
                               .smallGearFill = qRgb(255, 255, 0)};
// The zeros send drawPixelIcon to brassAt for the gear. drawSmoothIcon takes its outline, face and
// arrow colours from here too, so an edit shows in both styles.
const IconColours kBrassColours{.gearOutline = qRgb(0x4A, 0x31, 0x08),
                                .gearLight = qRgb(0xFA, 0xE3, 0x9C),
                                .faceOutline = qRgb(0x8A, 0x62, 0x1C),
                                .face = qRgb(0xFF, 0xF8, 0xE4),
                                .arrowOutline = qRgb(0x0C, 0x4A, 0x14),
                                .arrowFill = qRgb(0x2E, 0xA8, 0x3C),
                                .arrowLight = qRgb(0x9C, 0xE8, 0x96),
                                .gearFill = 0,
                                .smallGearEdge = qRgb(0x7A, 0x52, 0x14),
                                .smallGearFill = 0};

// The brass gradient's colour at `t` from the upper left (0) to the lower right (1).
QRgb brassAt(double t) {
    // Finds the pair of stops around `t` and mixes them linearly. For t = 0.5 the pair is 0.35 and
    // 0.7, the share of the second is about 0.43, and the result is (201, 153, 61). The clamp
    // keeps out-of-range values on the end colours.
    const QGradientStops stops = brassGradient(QPointF(0, 0), QPointF(1, 1)).stops();
    t = std::clamp(t, 0.0, 1.0);
    for (qsizetype i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].first) {
            const double f = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
            const QColor a = stops[i - 1].second;
            const QColor b = stops[i].second;
            return qRgb(static_cast<int>(std::lround(a.red() + (b.red() - a.red()) * f)),
                        static_cast<int>(std::lround(a.green() + (b.green() - a.green()) * f)),
                        static_cast<int>(std::lround(a.blue() + (b.blue() - a.blue()) * f)));
        }
    }
    return stops.last().second.rgb();
}

// Antialiased with gradients, for the larger 32-bit images.
QImage drawSmoothIcon(int size) {
    const IconShapes shapes = iconShapes(size);
    const IconColours& colours = kBrassColours;
    const double s = size;
    // The outline's width grows with the icon: 2 pixels at 48 and 64, 3 at 96, 4 at 128, and never
    // below 1.
    const double line = std::max(1.0, std::round(s / 32.0));
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each part is painted twice: the full shape in the outline colour, then its inset in the fill
    // colour, leaving the rim visible. Gear, face and arrow go in this order because each lies on
    // top of the one before.
    painter.fillPath(shapes.gear, QColor(colours.gearOutline));
    painter.fillPath(inset(shapes.gear, line), brassGradient(QPointF(0, 0), QPointF(s, s)));
    painter.fillPath(shapes.face, QColor(colours.faceOutline));
    painter.fillPath(inset(shapes.face, line), QColor(colours.face));
    painter.fillPath(shapes.arrow, QColor(colours.arrowOutline));
    const QPainterPath arrowInside = inset(shapes.arrow, line);
    painter.fillPath(arrowInside, QColor(colours.arrowFill));
    QPainterPath strip;
    // The highlight starts just inside the shaft's outline and ends where the head begins. At 48
    // pixels it covers x from 21 to 24. Intersecting it with the arrow's inside trims it off the
    // top outline.
    strip.addRect(QRectF(shapes.shaftLeft + line, 0, std::round(s * 0.06), shapes.headTop));
    painter.fillPath(arrowInside.intersected(strip), QColor(colours.arrowLight));
    painter.end();
    // Painting uses premultiplied pixels, but IconImage is defined to hold straight colour and
    // alpha, which the encoder writes out as they are.
    return icon.convertToFormat(QImage::Format_ARGB32);
}

// Which pixels each part of the motif covers, and where the shaft's highlight runs.
struct IconMasks {
    int size;
    std::vector<char> gear, face, arrow;
    int highlightColumn, headTop;
};

// Which pixels a shape covers: at least half of 4 x 4 samples inside.
std::vector<char> pixelMask(const QPainterPath& shape, int size) {
    std::vector<char> mask(static_cast<std::size_t>(size) * size, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel in each direction. With 16
                    // of them, 8 hits are enough, so a pixel that is exactly half covered counts
                    // as inside.
                    inside += shape.contains(QPointF(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4));
                }
            }
            mask[static_cast<std::size_t>(y) * size + x] = inside >= 8;
        }
    }
    return mask;
}

// Turns drawn rows into the layout that pixelMask produces, with '#' as covered. As with pixelArt,
// 16 characters are read from each string.
std::vector<char> maskFromRows(const std::array<const char*, 16>& rows) {
    std::vector<char> mask;
    for (const char* row : rows) {
        for (int x = 0; x < 16; ++x) {
            mask.push_back(row[x] == '#');
        }
    }
    return mask;
}

IconMasks iconMasks(int size) {
    // Other sizes are sampled from the shapes. The highlight column is the one right of the
    // shaft's outline: at 32 pixels the shaft starts at 13, so the highlight is in column 14,
    // above row 16. The hand-drawn masks follow the same rule, with a shaft from column 6,
    // highlight 7, and the head starting at row 8.
    if (size != 16) {
        const IconShapes shapes = iconShapes(size);
        return {size,
                pixelMask(shapes.gear, size),
                pixelMask(shapes.face, size),
                pixelMask(shapes.arrow, size),
                static_cast<int>(shapes.shaftLeft) + 1,
                static_cast<int>(shapes.headTop)};
    }
    // At 16 pixels sampled shapes come out ragged, so the motif is laid out by hand.
    return {16,
            maskFromRows(
                {"....##....##....", "....##....##....", "....########....", "...##########...",
                 "################", "################", "..############..", "..############..",
                 "..############..", "..############..", "################", "################",
                 "...##########...", "....########....", "....##....##....", "....##....##...."}),
            maskFromRows(
                {"................", "................", "................", "................",
                 "......####......", ".....######.....", "....########....", "....########....",
                 "....########....", "....########....", ".....######.....", "......####......",
                 "................", "................", "................", "................"}),
            maskFromRows(
                {"................", "......####......", "......####......", "......####......",
                 "......####......", "......####......", "......####......", "......####......",
                 "...##########...", "....########....", ".....######.....", "......####......",
                 ".......##.......", "................", "................", "................"}),
            7,
            8};
}

// Hard-edged with one-pixel outlines, for the small images and the 16-colour ones, where
// antialiasing would only blur.
QImage drawPixelIcon(int size, const IconColours& colours) {
    const IconMasks masks = iconMasks(size);
    // Positions outside the image count as not covered. This keeps the neighbour tests within the
    // mask and also gives an outline to parts that touch the border.
    auto in = [&](const std::vector<char>& mask, int x, int y) {
        return x >= 0 && y >= 0 && x < size && y < size &&
               mask[static_cast<std::size_t>(y) * size + x];
    };
    // A covered pixel is an edge when one of its four direct neighbours is not covered. Diagonal
    // neighbours are ignored, which keeps slanted outlines one pixel thin.
    auto edge = [&](const std::vector<char>& mask, int x, int y) {
        return !in(mask, x - 1, y) || !in(mask, x + 1, y) || !in(mask, x, y - 1) ||
               !in(mask, x, y + 1);
    };
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            QRgb colour = 0;
            // The tests run from front to back, arrow, then face, then gear, and the first match
            // decides the pixel's colour.
            if (in(masks.arrow, x, y)) {
                const bool light = x == masks.highlightColumn && y < masks.headTop;
                // The outline is tested before the highlight, so the top end of the highlight
                // column keeps its dark edge.
                colour = edge(masks.arrow, x, y) ? colours.arrowOutline
                         : light                 ? colours.arrowLight
                                                 : colours.arrowFill;
            } else if (in(masks.face, x, y)) {
                // At 16 pixels an outline would leave no face to see.
                colour = edge(masks.face, x, y) && size > 16 ? colours.faceOutline : colours.face;
            } else if (size == 16 && in(masks.gear, x, y)) {
                // Teeth two pixels wide are all edge: a softer edge keeps them brass.
                colour = edge(masks.gear, x, y)  ? colours.smallGearEdge
                         : colours.smallGearFill ? colours.smallGearFill
                                                 : brassAt((x + y + 1.0) / (2.0 * size));
            } else if (in(masks.gear, x, y)) {
                // Flat colours get a bevel just inside the upper-left outline for the light
                // that the gradient gives the others.
                const bool bevel =
                    colours.gearFill && (!in(masks.gear, x - 2, y) || !in(masks.gear, x, y - 2)) &&
                    x + y < size && !in(masks.face, x + 1, y) && !in(masks.face, x, y + 1);
                // Outline first, then bevel, then fill, so the bevel never eats into the outline.
                // The flat set takes its plain fill, and the brass set falls through to the
                // gradient.
                colour = edge(masks.gear, x, y) ? colours.gearOutline
                         : bevel                ? colours.gearLight
                         : colours.gearFill     ? colours.gearFill
                                                : brassAt((x + y + 1.0) / (2.0 * size));
            } else {
                // Pixels outside all three parts keep the transparent fill; reaching setPixel
                // would make them opaque black.
                continue;
            }
            icon.setPixel(x, y, colour | 0xFF000000u);
        }
    }
    return icon;
}

// --- colour reduction for the 4- and 8-bit icon images ---

using Palette = std::vector<QRgb>;

// The position in this list is the index stored in the 4-bit images, and the list itself is
// written out as their palette. Black must stay first because masked-out pixels are given index 0.
Palette standardPalette() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Compares by squared distance with green weighted most and blue least. For (200, 0, 0), dark red
// is 3 * 72 * 72 = 15552 away and bright red 3 * 55 * 55 = 9075, so index 9 wins. On a tie the
// lower index stays, and an empty palette gives 0.
int nearestIndex(const Palette& palette, QRgb colour) {
    int best = 0;
    long bestDistance = -1;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const long dr = qRed(colour) - qRed(palette[i]);
        const long dg = qGreen(colour) - qGreen(palette[i]);
        const long db = qBlue(colour) - qBlue(palette[i]);
        const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

// The one threshold between shown and masked out. The adaptive palette, the colour rows and the
// AND mask all use it, so a pixel cannot be transparent in one and coloured in another.
bool opaqueEnough(QRgb pixel) {
    return qAlpha(pixel) >= 128;
}

// Median cut over the opaque pixels; index 0 stays black for the masked-out pixels.
Palette adaptivePalette(const QImage& image, std::size_t colours) {
    // Holds one entry per opaque pixel, repeats included, so frequent colours weigh more in the
    // medians and averages below. The alpha is set to full because only the colour matters from
    // here on.
    std::vector<QRgb> pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (opaqueEnough(image.pixel(x, y))) {
                pixels.push_back(image.pixel(x, y) | 0xFF000000u);
            }
        }
    }
    // A half-open range of `pixels`. Splitting sorts within the range, so the boxes always cover
    // the whole list without overlap.
    struct Box {
        std::size_t begin, end;
    };
    std::vector<Box> boxes{{0, pixels.size()}};
    auto channel = [](QRgb colour, int which) {
        return which == 0 ? qRed(colour) : which == 1 ? qGreen(colour) : qBlue(colour);
    };
    // Returns the largest spread among the three channels and reports through `which` the channel
    // it belongs to. On equal spreads red goes before green and green before blue.
    auto widest = [&](const Box& box, int& which) {
        int best = -1;
        for (int c = 0; c < 3; ++c) {
            int low = 255, high = 0;
            for (std::size_t i = box.begin; i < box.end; ++i) {
                low = std::min(low, channel(pixels[i], c));
                high = std::max(high, channel(pixels[i], c));
            }
            if (high - low > best) {
                best = high - low;
                which = c;
            }
        }
        return best;
    };
    // One colour fewer than asked for, since index 0 is reserved: 255 boxes for 256 colours. Each
    // turn splits the box with the widest spread, and the first such box on a tie.
    while (boxes.size() < colours - 1) {
        int splitAt = -1, splitChannel = 0, splitRange = 0;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            int which = 0;
            const int range = boxes[b].end - boxes[b].begin > 1 ? widest(boxes[b], which) : 0;
            if (range > splitRange) {
                splitRange = range;
                splitAt = static_cast<int>(b);
                splitChannel = which;
            }
        }
        if (splitAt < 0) {
            break;  // every box holds one colour
        }
        Box& box = boxes[splitAt];
        auto first = pixels.begin() + static_cast<std::ptrdiff_t>(box.begin);
        auto last = pixels.begin() + static_cast<std::ptrdiff_t>(box.end);
        std::sort(first, last, [&](QRgb a, QRgb b) {
            return channel(a, splitChannel) < channel(b, splitChannel);
        });
        // The split starts at the median by count. For values 5 5 5 9 the middle is position 2
        // with value 5; stepping back reaches the start of the box.
        std::size_t middle = box.begin + (box.end - box.begin) / 2;
        const int middleValue = channel(pixels[middle], splitChannel);
        // Keep equal values together so a colour is never split across two boxes.
        while (middle > box.begin && channel(pixels[middle - 1], splitChannel) == middleValue) {
            --middle;
        }
        // No smaller value exists below the median, so the cut moves up past the run of equal ones
        // instead: 5 5 5 9 becomes 5 5 5 and 9. The box has a spread above zero, so a larger value
        // exists and neither half is empty.
        if (middle == box.begin) {
            middle = box.begin + (box.end - box.begin) / 2;
            while (middle < box.end && channel(pixels[middle], splitChannel) == middleValue) {
                ++middle;
            }
        }
        // The upper half is built and the old box shortened before push_back, because growing the
        // vector may move its elements and leave `box` dangling.
        const Box upper{middle, box.end};
        box.end = middle;
        boxes.push_back(upper);
    }
    Palette palette{qRgb(0, 0, 0)};
    for (const Box& box : boxes) {
        long r = 0, g = 0, b = 0;
        const long count = static_cast<long>(box.end - box.begin);
        for (std::size_t i = box.begin; i < box.end; ++i) {
            r += qRed(pixels[i]);
            g += qGreen(pixels[i]);
            b += qBlue(pixels[i]);
        }
        // A box is empty when the image has no opaque pixel at all; skipping it avoids a division
        // by zero. Adding half the count rounds the average to the nearest value: a sum of 10 over
        // 4 pixels gives 3.
        if (count > 0) {
            palette.push_back(qRgb(static_cast<int>((r + count / 2) / count),
                                   static_cast<int>((g + count / 2) / count),
                                   static_cast<int>((b + count / 2) / count)));
        }
    }
    // Pads with black to the exact size, so the palette's length matches what the icon header and
    // the index range imply even when the picture has few colours.
    palette.resize(colours, qRgb(0, 0, 0));
    return palette;
}

// --- the .ico file ---

struct IconImage {
    // Images are square, and `pixels` must measure size by size. The encoder handles bit counts of
    // 4, 8 and 32; the pixels are full colour in each case and are reduced while encoding.
    int size;
    int bitCount;
    QImage pixels;  // non-premultiplied ARGB
};

// One icon image as a DIB: header, palette, colour rows, then the 1-bit AND mask (set where
// the picture is transparent). Rows run bottom-up and are padded to four bytes.
QByteArray encodeIconDib(const IconImage& entry) {
    const int size = entry.size;
    const int bits = entry.bitCount;
    Palette palette;
    if (bits == 4) {
        palette = standardPalette();
    } else if (bits == 8) {
        palette = adaptivePalette(entry.pixels, 256);
    }
    // Row lengths in bytes, rounded up to whole 32-bit words. At 48 pixels and 4 bits a colour row
    // is 24 bytes and a mask row 8; at 16 pixels they are 8 and 4.
    const int colourStride = ((size * bits + 31) / 32) * 4;
    const int maskStride = ((size + 31) / 32) * 4;
    Bytes out;
    out.u32(40);
    out.u32(static_cast<std::uint32_t>(size));
    // The doubled height is what the icon format expects of this header. The picture's real height
    // is the one in the icon's directory.
    out.u32(static_cast<std::uint32_t>(size * 2));  // colour rows and mask rows
    out.u16(1);
    out.u16(static_cast<unsigned>(bits));
    out.u32(0);  // BI_RGB
    out.u32(static_cast<std::uint32_t>((colourStride + maskStride) * size));
    out.u32(0);
    out.u32(0);
    // The number of palette entries: 16, 256, or 0 at 32 bits, where the loop below then writes
    // nothing.
    out.u32(static_cast<std::uint32_t>(palette.size()));
    out.u32(0);
    for (QRgb colour : palette) {
        out.u8(qBlue(colour));
        out.u8(qGreen(colour));
        out.u8(qRed(colour));
        out.u8(0);
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(colourStride, '\0');
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = entry.pixels.pixel(x, y);
            if (bits == 32) {
                // Fully transparent pixels are written as four zero bytes, so no leftover colour
                // gets into the file. Partly transparent ones keep their straight colour and
                // alpha.
                const int alpha = qAlpha(pixel);
                const int at = x * 4;
                row[at] = static_cast<char>(alpha ? qBlue(pixel) : 0);
                row[at + 1] = static_cast<char>(alpha ? qGreen(pixel) : 0);
                row[at + 2] = static_cast<char>(alpha ? qRed(pixel) : 0);
                row[at + 3] = static_cast<char>(alpha);
                continue;
            }
            // Masked-out pixels are black, so the XOR pass leaves the screen as it was.
            const int index = opaqueEnough(pixel) ? nearestIndex(palette, pixel) : 0;
            if (bits == 8) {
                row[x] = static_cast<char>(index);
            } else {
                // Two pixels share a byte, the left one in the high half. Pixel 4 goes to the
                // upper four bits of byte 2 and pixel 5 to the lower four, so the byte is
                // combined, not overwritten.
                row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? index : index << 4));
            }
        }
        out.append(row);
    }
    // Written for the 32-bit images as well. The leftmost pixel is the highest bit: pixel 10 sets
    // bit 0x20 in byte 1.
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < size; ++x) {
            if (!opaqueEnough(entry.pixels.pixel(x, y))) {
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        out.append(row);
    }
    return out.data();
}

QByteArray encodeIcon(const std::vector<IconImage>& images) {
    // Encoded ahead of the directory, because each directory entry states its image's length and
    // position.
    std::vector<QByteArray> dibs;
    for (const IconImage& image : images) {
        dibs.push_back(encodeIconDib(image));
    }
    Bytes out;
    out.u16(0);
    out.u16(1);  // icon
    out.u16(static_cast<unsigned>(images.size()));
    // The first image follows the 6-byte header and one 16-byte entry per image. With the 14
    // images of iconImages that is byte 230, and each later offset adds the length of the image
    // before it.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.u8(static_cast<unsigned>(images[i].size));  // 0 would mean 256
        out.u8(static_cast<unsigned>(images[i].size));
        // The colour count has one byte, so 256 colours cannot be stated; 0 stands for 256 or
        // more.
        out.u8(images[i].bitCount == 4 ? 16 : 0);
        out.u8(0);
        out.u16(1);
        out.u16(static_cast<unsigned>(images[i].bitCount));
        out.u32(static_cast<std::uint32_t>(dibs[i].size()));
        out.u32(offset);
        offset += static_cast<std::uint32_t>(dibs[i].size());
    }
    // Must run in the same order as the directory loop, since the offsets were added up in that
    // order.
    for (const QByteArray& dib : dibs) {
        out.append(dib);
    }
    return out.data();
}

std::vector<IconImage> iconImages() {
    std::vector<IconImage> images;
    // Below 48 pixels antialiasing only blurs the motif.
    auto brass = [](int size) {
        return size >= 48 ? drawSmoothIcon(size) : drawPixelIcon(size, kBrassColours);
    };
    // The small sizes come in all three depths. The flat colours go into the 4-bit images alone;
    // the 8-bit ones reuse the brass drawing and are reduced by adaptivePalette.
    for (int size : {48, 32, 16}) {
        images.push_back({size, 4, drawPixelIcon(size, kFlatColours)});
    }
    for (int size : {48, 32, 16}) {
        images.push_back({size, 8, brass(size)});
    }
    for (int size : {128, 96, 72, 64, 48, 32, 24, 16}) {
        images.push_back({size, 32, brass(size)});
    }
    return images;
}

// --- previews: the written files read back, for a person to look at ---

QImage scaled(const QImage& image, int factor) {
    // Repeats pixels without smoothing, so single pixels can be judged in the enlarged previews.
    return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void fillChecker(QPainter& painter, const QRect& area) {
    for (int y = area.top(); y < area.bottom(); y += 8) {
        for (int x = area.left(); x < area.right(); x += 8) {
            // Squares are counted from the area's own corner, so the pattern begins with a light
            // one wherever the area lies.
            const bool dark = ((x - area.left()) / 8 + (y - area.top()) / 8) % 2;
            painter.fillRect(QRect(x, y, 8, 8).intersected(area),
                             dark ? QColor(0xC8, 0xC8, 0xC8) : QColor(0xF4, 0xF4, 0xF4));
        }
    }
}

void writePreviews(const QString& resources, const QString& folder) {
    // The banner as it sits at the top of a window.
    {
        const QImage banner(resources + "/banner.jpg");
        QImage sheet(600, 260, QImage::Format_RGB32);
        sheet.fill(kWindowBackground);
        QPainter painter(&sheet);
        painter.drawImage(0, 0, banner, 0, 0, 553, 153);
        painter.setPen(Qt::black);
        painter.drawText(8, 175,
                         QStringLiteral("banner.jpg %1 x %2, over #F0FBFF")
                             .arg(banner.width())
                             .arg(banner.height()));
        painter.end();
        sheet.save(folder + "/preview-banner.png");
    }
    // The button pictures: as stored, enlarged, and on a button face with white left out.
    {
        QImage sheet(620, 200, QImage::Format_RGB32);
        sheet.fill(kWindowBackground);
        QPainter painter(&sheet);
        int x = 10;
        for (const char* name : {"compile.bmp", "close.bmp", "browse.bmp"}) {
            const QImage picture(resources + "/" + name);
            QImage masked = picture.convertToFormat(QImage::Format_ARGB32);
            for (int py = 0; py < masked.height(); ++py) {
                for (int px = 0; px < masked.width(); ++px) {
                    // Compares the colour without its alpha and clears pure white, to show the
                    // picture as it looks with white treated as transparent.
                    if ((masked.pixel(px, py) & 0xFFFFFF) == 0xFFFFFF) {
                        masked.setPixel(px, py, 0);
                    }
                }
            }
            painter.drawImage(x, 10, scaled(picture, 8));
            painter.fillRect(QRect(x, 145, 113, 25), QColor(0xE1, 0xE1, 0xE1));
            painter.drawImage(x + 8, 149, masked);
            painter.drawText(x + 28, 162, QString::fromLatin1(name));
            painter.drawImage(x + 140, 145, scaled(masked, 2));
            x += 200;
        }
        painter.end();
        sheet.save(folder + "/preview-buttons.png");
    }
    // Every image of the icon, enlarged to about 144 pixels on light and on dark, and at its own
    // size on the window's background.
    {
        QFile file(resources + "/brassmill.ico");
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        auto bitCount = [&](int i) {
            // Reads the depth from the icon's directory: past the 6-byte header and the earlier
            // entries, at byte 6 of the entry. For the second image that is 6 + 16 + 6 = 28. A
            // missing or short file gives 0.
            const qsizetype at = 6 + 16 * i + 6;
            return at < bytes.size() ? static_cast<unsigned char>(bytes.at(at)) : 0;
        };
        QImageReader reader(resources + "/brassmill.ico");
        std::vector<QImage> images;
        for (int i = 0; i < reader.imageCount(); ++i) {
            reader.jumpToImage(i);
            images.push_back(reader.read());
        }
        const int cell = 150;
        QImage sheet(10 + cell * static_cast<int>(images.size()), 3 * cell + 20,
                     QImage::Format_RGB32);
        sheet.fill(kWindowBackground);
        QPainter painter(&sheet);
        for (std::size_t i = 0; i < images.size(); ++i) {
            // Uses the largest whole factor that stays within 144 pixels: 9 for a 16-pixel image,
            // 3 for 48, and 1 for 96 and 128. The inner maximum prevents a division by zero when
            // an image could not be read and has no width.
            const QImage big = scaled(images[i], std::max(1, 144 / std::max(1, images[i].width())));
            const int x = 10 + cell * static_cast<int>(i);
            fillChecker(painter, QRect(QPoint(x, 10), big.size()));
            painter.drawImage(x, 10, big);
            painter.fillRect(QRect(QPoint(x, 10 + cell), big.size()), QColor(0x30, 0x30, 0x38));
            painter.drawImage(x, 10 + cell, big);
            painter.drawImage(x, 10 + 2 * cell, images[i]);
            painter.setPen(Qt::black);
            painter.drawText(x, 3 * cell + 12,
                             QStringLiteral("%1 px, %2 bit")
                                 .arg(images[i].width())
                                 .arg(bitCount(static_cast<int>(i))));
        }
        painter.end();
        sheet.save(folder + "/preview-icon.png");
    }
}

// The argument list includes the program's name, hence sizes 2 and 4. Returns 2 for a wrong
// command line and 0 when done; failures to load a font or write a resource leave as exceptions.
int run(const QStringList& arguments) {
    if (arguments.size() != 2 && !(arguments.size() == 4 && arguments[2] == "--preview")) {
        std::fprintf(stderr, "usage: make_pictures RESOURCES_DIR [--preview DIR]\n");
        return 2;
    }
    const QString resources = arguments[1];
    // The banner is drawn before its file is opened, so a missing font stops the run with the
    // resources folder untouched. A later write failure leaves the files already written in place.
    writeFile(resources + "/banner.jpg", encodeJpeg(drawBanner(), 92));
    writeFile(resources + "/compile.bmp", encodeBmp(drawCompileButton()));
    writeFile(resources + "/close.bmp", encodeBmp(drawCloseButton()));
    writeFile(resources + "/browse.bmp", encodeBmp(drawBrowseButton()));
    writeFile(resources + "/brassmill.ico", encodeIcon(iconImages()));
    if (arguments.size() == 4) {
        writePreviews(resources, arguments[3]);
    }
    return 0;
}

}  // namespace
}  // namespace brassmill

int main(int argc, char** argv) {
    // Fonts need a GUI application, but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to be set before the application object is built, which is when Qt picks its
        // platform plugin. A value already present in the environment is respected.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    try {
        return brassmill::run(QGuiApplication::arguments());
    } catch (const std::exception& error) {
        // Reports the failure in one line and returns 1, distinct from the 2 that run gives for a
        // wrong command line.
        std::fprintf(stderr, "make_pictures: %s\n", error.what());
        return 1;
    }
}
