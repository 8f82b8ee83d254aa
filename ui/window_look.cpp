#include "ui/window_look.h"

#include <QBitmap>
#include <QColor>
#include <QCoreApplication>
#include <QResource>
#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

#include <QHash>
#include <optional>

#include "ui/bitmap_files.h"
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

// Through QResource, not QFile: a QObject made on the decoding thread before the application
// object would make Qt take that thread for the program's main thread.
QByteArray resourceBytes(const QString& path) {
    return QResource(path).uncompressedData();
}

// The 1x pictures, decoded by our own decoders: nothing here needs the application object, so it
// can run on a thread of its own while the application connects to the display.
struct DecodedPictures {
    QImage banner;
    QHash<QString, QImage> buttons;  // by resource path
    QList<QImage> icon;
};

DecodedPictures decodeAll() {
    registerResources();
    DecodedPictures pictures;
    pictures.banner = decodeJpeg(resourceBytes(QStringLiteral(":/banner.jpg")));
    for (const QString& button :
         {QStringLiteral(":/compile.bmp"), QStringLiteral(":/browse.bmp"),
          QStringLiteral(":/close.bmp")}) {
        pictures.buttons.insert(button, decodeBmpFile(resourceBytes(button)));
    }
    pictures.icon = decodeIconFile(resourceBytes(QStringLiteral(":/brassmill.ico")));
    return pictures;
}

std::optional<DecodedPictures>& pictureStore() {
    static std::optional<DecodedPictures> pictures;
    return pictures;
}

const DecodedPictures& decodedPictures() {
    if (!pictureStore()) {
        pictureStore() = decodeAll();
    }
    return *pictureStore();
}

// Fusion, Linux's usual style, draws a group box's frame from a picture, and so loads Qt's image
// readers at the first paint; Windows' etched frame is two plain lines.
constexpr int kFusionGroupBoxTopMargin = 3;

class EtchedGroupBoxStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameGroupBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // Where Fusion puts its frame: below the title.
        const auto* groupBox = qobject_cast<const QGroupBox*>(widget);
        const bool titled = groupBox == nullptr || groupBox->isCheckable() ||
                            !groupBox->title().isEmpty();
        const int top = (titled ? std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                           option->fontMetrics.height())
                                : 0) +
                        kFusionGroupBoxTopMargin;
        const QRect frame = option->rect.adjusted(0, top, -2, -2);
        painter->save();
        painter->setPen(option->palette.color(QPalette::Light));
        painter->drawRect(frame.translated(1, 1));
        painter->setPen(option->palette.color(QPalette::Mid));
        painter->drawRect(frame);
        painter->restore();
    }
};

bool doubleResolutionScreen() {
    return qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0;
}

}  // namespace

void decodePictures() {
    decodedPictures();
}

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

void applyApplicationLook() {
    if (QApplication::style()->name() == QStringLiteral("fusion")) {
        QApplication::setStyle(new EtchedGroupBoxStyle(QStringLiteral("fusion")));
    }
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

void showControlsBuiltAfterWindow(QWidget& window) {
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A control the layout hid is hidden explicitly; one never shown is hidden only
        // because its window was shown before it existed.
        if (!control->isWindow() && !control->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            control->show();
        }
    }
}

// The pictures come at 1x and, for screens with more than one device pixel per window pixel,
// at 2x ("name@2x.ext"), drawn from the same sources.
QString doubleResolutionPath(const QString& resourcePath, const QString& extension) {
    return resourcePath.left(resourcePath.lastIndexOf(u'.')) + QStringLiteral("@2x.") + extension;
}

QPixmap bannerPixmap() {
    // Both windows show one banner: made once and shared, and let go with the application,
    // which a pixmap must not outlive. The 2x picture only where it is drawn, so a 1x screen
    // decodes a quarter of the pixels.
    static QPixmap* banner = nullptr;
    if (banner == nullptr) {
        const bool doubled = doubleResolutionScreen();
        banner = new QPixmap(QPixmap::fromImage(
            doubled ? decodeJpeg(resourceBytes(QStringLiteral(":/banner@2x.jpg")))
                    : decodedPictures().banner));
        banner->setDevicePixelRatio(doubled ? 2.0 : 1.0);
        qAddPostRoutine([] {
            delete banner;
            banner = nullptr;
        });
    }
    return *banner;
}

QIcon buttonPicture(const QString& resourcePath) {
    QPixmap picture = QPixmap::fromImage(decodedPictures().buttons.value(resourcePath));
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
    return icon;
}

QIcon programIcon() {
    QIcon icon;
    for (const QImage& image : decodedPictures().icon) {
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void setLabelText(QLabel& label, const QString& text) {
    label.setText(text);
    label.adjustSize();
}

}  // namespace brassmill
