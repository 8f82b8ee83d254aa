#include "ui/window_look.h"

#include <QBitmap>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "ui/jpeg_image.h"

// The resources live in this static library; a program that links it must register them.
static void registerBrassmillResources() {
    Q_INIT_RESOURCE(resources);
}

namespace brassmill {
namespace {

const QString kDesignFontFamily = QStringLiteral("MS Sans Serif");
const QString kSubstituteFontFamily = QStringLiteral("Liberation Sans");
const QColor kBackground(0xF0, 0xFB, 0xFF);

}  // namespace

void registerResources() {
    static const bool registered = (registerBrassmillResources(), true);
    (void)registered;
}

QStringList windowFontFamilies() {
    return {kDesignFontFamily, kSubstituteFontFamily};
}

QFont windowFont() {
    // A family list, not a look-up of what is installed: asking the font database whether a
    // family exists loads every font on the system and slowed start-up by a third.
    QFont font;
    font.setFamilies(windowFontFamilies());
    font.setPixelSize(kWindowFontPixels);
    return font;
}

void applyWindowLook(QWidget& window) {
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    window.setFixedSize(window.size());
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kBackground);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setFont(windowFont());
}

// The pictures come at 1x and, for screens with more than one device pixel per window pixel,
// at 2x ("name@2x.ext"), drawn from the same sources.
QString doubleResolutionPath(const QString& resourcePath, const QString& extension) {
    return resourcePath.left(resourcePath.lastIndexOf(u'.')) + QStringLiteral("@2x.") + extension;
}

QPixmap bannerPixmap() {
    // Both windows show one banner: decoded once and shared, and let go with the application,
    // which a pixmap must not outlive. The 2x picture only where it is drawn, so a 1x screen
    // decodes a quarter of the pixels.
    static QPixmap* banner = nullptr;
    if (banner == nullptr) {
        registerResources();
        const bool doubled = qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0;
        QFile file(doubled ? QStringLiteral(":/banner@2x.jpg") : QStringLiteral(":/banner.jpg"));
        banner = new QPixmap(file.open(QIODevice::ReadOnly)
                                 ? QPixmap::fromImage(decodeJpeg(file.readAll()))
                                 : QPixmap());
        banner->setDevicePixelRatio(doubled ? 2.0 : 1.0);
        qAddPostRoutine([] {
            delete banner;
            banner = nullptr;
        });
    }
    return *banner;
}

QIcon buttonPicture(const QString& resourcePath) {
    registerResources();
    QPixmap picture(resourcePath);
    if (picture.isNull()) {
        return {};
    }
    picture.setMask(picture.createMaskFromColor(Qt::white));
    QIcon icon(picture);
    // The 2x picture carries its own transparency.
    QPixmap doubled(doubleResolutionPath(resourcePath, QStringLiteral("png")));
    if (!doubled.isNull()) {
        doubled.setDevicePixelRatio(2.0);
        icon.addPixmap(doubled);
    }
    return icon;
}

void setLabelText(QLabel& label, const QString& text) {
    label.setText(text);
    label.adjustSize();
}

}  // namespace brassmill
