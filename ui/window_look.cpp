#include "ui/window_look.h"

#include <QApplication>
#include <QColor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace brassmill {
namespace {

const QString kDesignFontFamily = QStringLiteral("MS Sans Serif");
const QString kSubstituteFontFamily = QStringLiteral("Liberation Sans");
const QColor kBackground(0xF0, 0xFB, 0xFF);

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
        const bool titled =
            groupBox == nullptr || groupBox->isCheckable() || !groupBox->title().isEmpty();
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

}  // namespace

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

// The application takes the style and deletes it with itself.
// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
void applyApplicationLook() {
    if (QApplication::style()->name() == QStringLiteral("fusion")) {
        QApplication::setStyle(new EtchedGroupBoxStyle(QStringLiteral("fusion")));
    }
}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

void applyWindowLook(QWidget& window) {
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    window.setFixedSize(window.size());
    applyWindowColoursAndFont(window);
}

void applyWindowColoursAndFont(QWidget& window) {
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

void setLabelText(QLabel& label, const QString& text) {
    label.setText(text);
    label.adjustSize();
}

void showCentredOnFirstShowing(QWidget& window, bool& placed) {
    if (!placed) {
        placed = true;
        // The native window knows its frame, where the platform tells it before the first
        // showing; otherwise the client size stands in for the outer size.
        (void)window.winId();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            window.move(centredTopLeft(screen->virtualGeometry(), window.frameGeometry().size()));
        }
    }
    window.show();
    window.raise();
    window.activateWindow();
}

QPoint centredTopLeft(const QRect& virtualScreen, QSize outerSize) {
    return virtualScreen.topLeft() +
           QPoint(std::max(0, (virtualScreen.width() - outerSize.width()) / 2),
                  std::max(0, (virtualScreen.height() - outerSize.height()) / 2));
}

}  // namespace brassmill
