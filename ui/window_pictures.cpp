#include "ui/window_pictures.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QList>
#include <QResource>
#include <optional>

#include "ui/bitmap_files.h"
#include "ui/jpeg_image.h"

// The resources live in this static library; a program that links it must register them.
static void registerBrassmillResources() {
    Q_INIT_RESOURCE(resources);
}

namespace brassmill {
namespace {

const QString kBanner = QStringLiteral(":/banner.jpg");
const QString kIcon = QStringLiteral(":/brassmill.ico");

// Through QResource, not QFile: a QObject made on the decoding thread before the application
// object would make Qt take that thread for the program's main thread.
QByteArray resourceBytes(const QString& path) {
    return QResource(path).uncompressedData();
}

// The images of one picture file: one for the banner and a button, the icon's every image.
QList<QImage> decodeFile(const QString& path) {
    registerResources();
    const QByteArray bytes = resourceBytes(path);
    if (path.endsWith(QStringLiteral(".jpg"))) {
        return {decodeJpeg(bytes)};
    }
    if (path.endsWith(QStringLiteral(".bmp"))) {
        return {decodeBmpFile(bytes)};
    }
    return decodeIconFile(bytes);
}

// Images decoded ahead, by resource path, until a picture is made of them. Nothing here needs
// the application object, so it can be filled on a thread of its own.
QHash<QString, QList<QImage>>& decodedAhead() {
    static QHash<QString, QList<QImage>> images;
    return images;
}

// The images of the picture file: those decoded ahead, which are then let go, or decoded now.
QList<QImage> takeImages(const QString& path) {
    QHash<QString, QList<QImage>>& ahead = decodedAhead();
    return ahead.contains(path) ? ahead.take(path) : decodeFile(path);
}

// What is made of the pictures, once, and kept until the application goes: a pixmap must not
// outlive it.
struct MadePictures {
    std::optional<QPixmap> banner;
    QHash<QString, QIcon> buttons;
    std::optional<QIcon> programIcon;
};

MadePictures& madePictures() {
    static MadePictures* made = nullptr;
    if (made == nullptr) {
        made = new MadePictures;
        qAddPostRoutine([] {
            delete made;
            made = nullptr;
        });
    }
    return *made;
}

bool doubleResolutionScreen() {
    return qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0;
}

}  // namespace

void registerResources() {
    static const bool registered = (registerBrassmillResources(), true);
    (void)registered;
}

void decodePictures() {
    for (const QString& path : {kBanner, kIcon, kCompilePicture, kBrowsePicture, kClosePicture}) {
        decodedAhead().insert(path, decodeFile(path));
    }
}

QString doubleResolutionPath(const QString& resourcePath, const QString& extension) {
    return resourcePath.left(resourcePath.lastIndexOf(u'.')) + QStringLiteral("@2x.") + extension;
}

QPixmap bannerPixmap() {
    // Both windows show one banner. The 2x picture only where it is drawn, so a 1x screen
    // decodes a quarter of the pixels.
    std::optional<QPixmap>& banner = madePictures().banner;
    if (!banner) {
        const bool doubled = doubleResolutionScreen();
        if (doubled) {
            decodedAhead().remove(kBanner);  // the 1x picture is not drawn here
        }
        banner = QPixmap::fromImage(
            takeImages(doubled ? doubleResolutionPath(kBanner, QStringLiteral("jpg")) : kBanner)
                .value(0));
        banner->setDevicePixelRatio(doubled ? 2.0 : 1.0);
    }
    return *banner;
}

QIcon buttonPicture(const QString& resourcePath) {
    QHash<QString, QIcon>& made = madePictures().buttons;
    if (const auto found = made.constFind(resourcePath); found != made.constEnd()) {
        return *found;
    }
    QPixmap picture = QPixmap::fromImage(takeImages(resourcePath).value(0));
    if (picture.isNull()) {
        return {};
    }
    picture.setMask(picture.createMaskFromColor(Qt::white));
    QIcon icon(picture);
    // The 2x picture carries its own transparency; it is read only where it is drawn, as Qt's
    // PNG reader loads the image plugins first.
    if (doubleResolutionScreen()) {
        QPixmap doubled(doubleResolutionPath(resourcePath, QStringLiteral("png")));
        if (!doubled.isNull()) {
            doubled.setDevicePixelRatio(2.0);
            icon.addPixmap(doubled);
        }
    }
    made.insert(resourcePath, icon);
    return icon;
}

QIcon programIcon() {
    std::optional<QIcon>& icon = madePictures().programIcon;
    if (!icon) {
        icon.emplace();
        for (const QImage& image : takeImages(kIcon)) {
            icon->addPixmap(QPixmap::fromImage(image));
        }
    }
    return *icon;
}

}  // namespace brassmill
