// The windows as drawn: in every language every control stays inside its window (but for the
// unseen ones, which stay wholly outside) and clear of the others, and no label's text runs out
// of its window or under another control; the font; the pictures and the icon. Set
// BRASSMILL_UI_RENDER_DIR to keep the renderings as PNG files.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/startup.h"
#include "ui/jpeg_image.h"
#include "ui/window_look.h"
#include "ui/window_pictures.h"
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

namespace {

// The main window's controls that lie beyond the right edge of the window, never seen but
// reached by the keyboard (Button1, Memo1) or hidden (BitBtn1); BitBtn2 is hidden inside it.
const QStringList kUnseenMainControls = {"Button1", "Memo1", "BitBtn1"};
const QStringList kHiddenMainControls = {"BitBtn1", "BitBtn2"};

// The window's design controls, ComboBox1 inside its group box included, in window coordinates.
QList<QPair<QWidget*, QRect>> designControls(QWidget& window) {
    QList<QPair<QWidget*, QRect>> controls;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        static const QRegularExpression designName(
            "^(Image|Label|Button|Memo|FilenameEdit|"
            "GroupBox|ComboBox|BitBtn|CheckBox|Edit)\\d$");
        if (designName.match(child->objectName()).hasMatch()) {
            controls.push_back({child, QRect(child->mapTo(&window, QPoint(0, 0)), child->size())});
        }
    }
    return controls;
}

// Why a label's text does not fit: runs past the client area or lies on another control.
QStringList misfits(QWidget& window) {
    QStringList problems;
    auto controls = designControls(window);
    controls.removeIf(
        [&window](const auto& control) { return !control.first->isVisibleTo(&window); });
    for (const auto& [widget, geometry] : controls) {
        const auto* label = qobject_cast<QLabel*>(widget);
        if (label == nullptr || label->text().isEmpty()) {
            continue;
        }
        const QRect text(geometry.topLeft(), label->sizeHint());
        if (!window.rect().contains(text)) {
            problems << QString("%1 \"%2\" runs past the window: %3 px wide at x %4")
                            .arg(label->objectName(), label->text())
                            .arg(text.width())
                            .arg(text.x());
        }
        for (const auto& [other, otherGeometry] : controls) {
            if (other != widget && !other->isAncestorOf(widget) && otherGeometry.intersects(text)) {
                problems << QString("%1 \"%2\" lies on %3")
                                .arg(label->objectName(), label->text(), other->objectName());
            }
        }
    }
    return problems;
}

// Where a control leaves its window or lies on another: every control lies wholly inside the
// client area or, if unseen, wholly beyond its right edge; shown controls may touch along a line
// one pixel wide (neighbouring frames), and only a group box may hold others, which then lie wholly
// inside it and above it.
QStringList overlaps(QWidget& window, const QStringList& unseen) {
    QStringList problems;
    const auto controls = designControls(window);
    const QObjectList stacking = window.children();
    for (const auto& [widget, geometry] : controls) {
        const QString name = widget->objectName();
        if (unseen.contains(name) ? geometry.left() < window.width()
                                  : !window.rect().contains(geometry)) {
            problems << QString("%1 at %2,%3 %4x%5 %6 the window")
                            .arg(name)
                            .arg(geometry.x())
                            .arg(geometry.y())
                            .arg(geometry.width())
                            .arg(geometry.height())
                            .arg(unseen.contains(name) ? "reaches into" : "runs out of");
        }
        if (!widget->isVisibleTo(&window)) {
            continue;
        }
        for (const auto& [other, otherGeometry] : controls) {
            const QRect common = geometry.intersected(otherGeometry);
            if (other == widget || !other->isVisibleTo(&window) || common.isEmpty() ||
                common.width() == 1 || common.height() == 1) {
                continue;
            }
            // Each pair once: the control stored later (or the child) is the one on top.
            const bool above =
                other->isAncestorOf(widget) || (!widget->isAncestorOf(other) &&
                                                stacking.indexOf(widget) > stacking.indexOf(other));
            if (!above) {
                continue;
            }
            if (qobject_cast<QGroupBox*>(other) == nullptr || !otherGeometry.contains(geometry)) {
                problems << QString("%1 lies on %2").arg(name, other->objectName());
            }
        }
    }
    return problems;
}

void keepRendering(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("BRASSMILL_UI_RENDER_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        window.grab().save(folder + "/" + name + ".png");
    }
}

}  // namespace

class LayoutTest : public WindowTest {
    Q_OBJECT

    void prepare() override {
        windows().main().show();
        windows().report().showReport();
        QVERIFY(QTest::qWaitForWindowExposed(&windows().report()));
    }

private slots:
    // Every control is shown and enabled but the two hidden buttons; the language list is the
    // only control that belongs to a group box.
    void controlsShownAndEnabled() {
        for (QWidget* window : {static_cast<QWidget*>(&windows().main()),
                                static_cast<QWidget*>(&windows().report())}) {
            for (const auto& [control, geometry] : designControls(*window)) {
                const bool hidden = window == &windows().main() &&
                                    kHiddenMainControls.contains(control->objectName());
                QVERIFY2(control->isVisibleTo(window) != hidden, qPrintable(control->objectName()));
                QVERIFY(control->isEnabled());
                if (control->parentWidget() != window) {
                    QCOMPARE(control->objectName(), QString("ComboBox1"));
                }
            }
        }
        QCOMPARE(windows().mainControl<QComboBox>("ComboBox1").parentWidget(),
                 &windows().mainControl<QGroupBox>("GroupBox1"));
    }

    void fixedSizeWindowsWithACloseBoxOnly() {
        for (QWidget* window : {static_cast<QWidget*>(&windows().main()),
                                static_cast<QWidget*>(&windows().report())}) {
            QCOMPARE(window->minimumSize(), window->maximumSize());
            const Qt::WindowFlags flags = window->windowFlags();
            QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
            QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
            QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
            // A tool window would lose its taskbar entry on X11.
            QCOMPARE(window->windowType(), Qt::Window);
            QCOMPARE(window->palette().color(QPalette::Window), QColor(0xF0, 0xFB, 0xFF));
        }
        QCOMPARE(windows().main().size(), QSize(553, 696));
        QCOMPARE(windows().report().size(), QSize(553, 472));
    }

    // The window font is one that is really there, so the widths the layout rests on hold.
    void windowFontIsInstalled() {
        const QFont font = windows().mainControl<QLabel>("Label2").font();
        QVERIFY2(windowFontFamilies().contains(QFontInfo(font).family()),
                 qPrintable(QFontInfo(font).family()));
        QCOMPARE(font.pixelSize(), kWindowFontPixels);
        QVERIFY(windows().mainControl<QLabel>("Label1").font().bold());
        QVERIFY(windows().mainControl<QCheckBox>("CheckBox1").font().bold());
        QVERIFY(!windows().mainControl<QPushButton>("BitBtn3").font().bold());
    }

    // The banner is drawn unscaled from the top-left corner, the rest is the background colour,
    // and the button pictures' white is transparent. On a screen with two device pixels per
    // window pixel (QT_SCALE_FACTOR=2) the banner and the button pictures are their 2x files,
    // drawn pixel for pixel, not the 1x ones scaled up.
    void picturesAndBackground() {
        const qreal scale = qApp->devicePixelRatio();
        QVERIFY2(scale == 1.0 || scale == 2.0, "the pictures exist at 1x and 2x");
        const auto scaled = [scale](int length) { return qRound(length * scale); };
        QFile file(scale > 1 ? ":/banner@2x.jpg" : ":/banner.jpg");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QImage banner = decodeJpeg(file.readAll()).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(banner.size(), QSize(scaled(554), scaled(150)));
        for (QWidget* window : {static_cast<QWidget*>(&windows().main()),
                                static_cast<QWidget*>(&windows().report())}) {
            QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(drawn.size(), window->size() * scale);
            drawn.setDevicePixelRatio(1);  // compared pixel for pixel
            const QRect area(0, 0, scaled(553), scaled(150));
            QCOMPARE(drawn.copy(area), banner.copy(area));
            QCOMPARE(drawn.pixelColor(scaled(550), scaled(151)), QColor(0xF0, 0xFB, 0xFF));
            QCOMPARE(drawn.pixelColor(4, drawn.height() - 4), QColor(0xF0, 0xFB, 0xFF));
        }
        for (const char* resource : {":/compile.bmp", ":/close.bmp", ":/browse.bmp"}) {
            const QImage picture = buttonPicture(resource)
                                       .pixmap(QSize(16, 16), scale)
                                       .toImage()
                                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(picture.size(), QSize(scaled(16), scaled(16)));
            QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
            if (scale > 1) {
                const QImage doubled =
                    QImage(doubleResolutionPath(resource, "png")).convertToFormat(picture.format());
                QCOMPARE(picture, doubled);
            }
            int opaque = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    opaque += picture.pixelColor(x, y).alpha() == 255 ? 1 : 0;
                }
            }
            QVERIFY2(opaque > 10 * scale * scale, resource);
        }
    }

    // The program icon gives each size its own 32-bit image: a window at 2x draws its 16-pixel
    // caption icon from the 32-pixel image, and no size falls to a 16-colour one.
    void programIconUsesItsImageForEachSize() {
        QFile file(":/brassmill.ico");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray directory = file.read(6 + 16 * 14);
        QImageReader reader(":/brassmill.ico");
        QMap<int, QImage> fullColour;
        for (int i = 0; i < reader.imageCount(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            const int bitCount = static_cast<unsigned char>(directory.at(6 + 16 * i + 6));
            if (bitCount == 32) {
                const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
                fullColour.insert(image.width(), image);
            }
        }
        prepareApplication();
        setProgramIcon();
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        const qreal scale = qApp->devicePixelRatio();
        for (int size : {16, 24, 32, 48, 64}) {
            const QImage drawn = icon.pixmap(QSize(size, size), scale)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            const int pixels = qRound(size * scale);
            if (!fullColour.contains(pixels)) {
                continue;
            }
            QCOMPARE(drawn.size(), QSize(pixels, pixels));
            QVERIFY2(drawn == fullColour.value(pixels), qPrintable(QString::number(pixels)));
        }
    }

    // In every language no control leaves its window or lies on another, no label's text runs
    // past its window or lies on another control, and the check box and button texts fit their
    // controls.
    void textsFitTheLayout_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("at start") << "";
        QTest::newRow("Русский") << "Русский";
        QTest::newRow("Английский") << "Английский";
        QTest::newRow("Украинский") << "Украинский";
    }
    void textsFitTheLayout() {
        QFETCH(QString, language);
        auto& list = windows().mainControl<QComboBox>("ComboBox1");
        if (!language.isEmpty()) {
            list.setFocus();
            list.lineEdit()->clear();
            typeText(list.lineEdit(), language);
        }
        const QString suffix =
            language.isEmpty() ? "start" : QString::number(list.findText(language));
        keepRendering(windows().main(), "main-" + suffix);
        keepRendering(windows().report(), "report-" + suffix);

        const QStringList problems = overlaps(windows().main(), kUnseenMainControls) +
                                     overlaps(windows().report(), {}) + misfits(windows().main()) +
                                     misfits(windows().report());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));

        for (QWidget* window : {static_cast<QWidget*>(&windows().main()),
                                static_cast<QWidget*>(&windows().report())}) {
            for (const auto& [control, geometry] : designControls(*window)) {
                if (geometry.left() >= window->width() || !control->isVisibleTo(window)) {
                    continue;  // never seen
                }
                if (auto* box = qobject_cast<QCheckBox*>(control)) {
                    QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->text()));
                }
                if (auto* button = qobject_cast<QPushButton*>(control)) {
                    const int needed = button->fontMetrics().horizontalAdvance(button->text()) +
                                       button->iconSize().width() + 8;
                    QVERIFY2(needed <= button->width(), qPrintable(button->text()));
                }
                if (auto* group = qobject_cast<QGroupBox*>(control)) {
                    QVERIFY(group->fontMetrics().horizontalAdvance(group->title()) + 16 <=
                            group->width());
                }
            }
        }
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
