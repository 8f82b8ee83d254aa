// The windows as drawn: every control at its designed place, stacking and visibility; the font;
// the pictures; and the check that no label's text runs out of its window or under another
// control, in every language. Set BRASSMILL_UI_RENDER_DIR to keep the renderings as PNG files.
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
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

namespace {

struct Placed {
    const char* name;
    QRect geometry;  // in the window; for labels only the left and top are fixed
    bool shown;
};

// The stored order of each window: later controls lie above earlier ones.
const QList<Placed> kMainControls = {
    {"Image1", {0, 0, 553, 153}, true},           {"Label1", {8, 275, 94, 13}, true},
    {"Label2", {88, 328, 401, 13}, true},         {"Label3", {304, 379, 82, 13}, true},
    {"Label4", {16, 680, 81, 13}, true},          {"Label5", {440, 680, 98, 13}, true},
    {"Button1", {568, 280, 105, 25}, true},       {"Memo1", {584, 368, 185, 153}, true},
    {"FilenameEdit1", {128, 272, 297, 21}, true}, {"GroupBox1", {8, 152, 281, 105}, true},
    {"GroupBox2", {288, 152, 257, 105}, true},    {"BitBtn1", {568, 256, 113, 21}, false},
    {"BitBtn2", {8, 648, 113, 25}, false},        {"CheckBox2", {304, 216, 225, 17}, true},
    {"Edit1", {392, 376, 121, 21}, true},         {"Memo2", {32, 400, 481, 241}, true},
    {"BitBtn3", {432, 272, 113, 21}, true},       {"BitBtn4", {208, 648, 121, 25}, true},
    {"CheckBox1", {305, 184, 224, 17}, true},
};
const QList<Placed> kReportControls = {
    {"Image1", {0, 0, 553, 153}, true},
    {"Label1", {152, 168, 255, 20}, true},
    {"Memo1", {16, 200, 513, 217}, true},
    {"BitBtn1", {224, 424, 89, 25}, true},
};

// The window's design controls, ComboBox1 inside its group box included, in window coordinates.
QList<QPair<QWidget*, QRect>> designControls(QWidget& window) {
    QList<QPair<QWidget*, QRect>> controls;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        static const QRegularExpression designName(
            "^(Image|Label|Button|Memo|FilenameEdit|"
            "GroupBox|ComboBox|BitBtn|CheckBox|Edit)\\d$");
        if (designName.match(child->objectName()).hasMatch() && child->isVisibleTo(&window)) {
            controls.push_back({child, QRect(child->mapTo(&window, QPoint(0, 0)), child->size())});
        }
    }
    return controls;
}

// Why a label's text does not fit: runs past the client area or lies on another control.
QStringList misfits(QWidget& window) {
    QStringList problems;
    const auto controls = designControls(window);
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

void keepRendering(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("BRASSMILL_UI_RENDER_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        window.grab().save(folder + "/" + name + ".png");
    }
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> programFolder_;
    std::unique_ptr<Windows> windows_;

    void checkPlaces(QWidget& window, const QList<Placed>& design) {
        QStringList stacking;
        for (QObject* child : window.children()) {
            if (child->isWidgetType() && !child->objectName().startsWith("qt_")) {
                stacking << child->objectName();
            }
        }
        QStringList designOrder;
        for (const Placed& placed : design) {
            designOrder << placed.name;
            auto* control = window.findChild<QWidget*>(placed.name);
            QVERIFY2(control != nullptr, placed.name);
            QCOMPARE(control->pos(), placed.geometry.topLeft());
            if (qobject_cast<QLabel*>(control) == nullptr || QString(placed.name) == "Image1") {
                QCOMPARE(control->size(), placed.geometry.size());
            }
            QCOMPARE(control->isVisibleTo(&window), placed.shown);
            QVERIFY(control->isEnabled());
        }
        QCOMPARE(stacking, designOrder);
    }

private slots:
    void init() {
        programFolder_ = std::make_unique<TempFolder>();
        windows_ = std::make_unique<Windows>(programFolder_->folder());
        windows_->main().show();
        windows_->report().showReport();
        QVERIFY(QTest::qWaitForWindowExposed(&windows_->report()));
    }
    void cleanup() {
        windows_.reset();
        programFolder_.reset();
    }

    void controlsAtTheirDesignedPlaces() {
        checkPlaces(windows_->main(), kMainControls);
        checkPlaces(windows_->report(), kReportControls);
        auto& list = windows_->mainControl<QComboBox>("ComboBox1");
        QCOMPARE(list.parentWidget(), &windows_->mainControl<QGroupBox>("GroupBox1"));
        QCOMPARE(list.geometry(), QRect(56, 40, 145, 21));
    }

    void fixedSizeWindowsWithACloseBoxOnly() {
        for (QWidget* window : {static_cast<QWidget*>(&windows_->main()),
                                static_cast<QWidget*>(&windows_->report())}) {
            QCOMPARE(window->minimumSize(), window->maximumSize());
            const Qt::WindowFlags flags = window->windowFlags();
            QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
            QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
            QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
            // A tool window would lose its taskbar entry on X11.
            QCOMPARE(window->windowType(), Qt::Window);
            QCOMPARE(window->palette().color(QPalette::Window), QColor(0xF0, 0xFB, 0xFF));
        }
        QCOMPARE(windows_->main().size(), QSize(553, 696));
        QCOMPARE(windows_->report().size(), QSize(553, 472));
    }

    // The window font is one that is really there, so the widths the layout rests on hold.
    void windowFontIsInstalled() {
        const QFont font = windows_->mainControl<QLabel>("Label2").font();
        QVERIFY2(windowFontFamilies().contains(QFontInfo(font).family()),
                 qPrintable(QFontInfo(font).family()));
        QCOMPARE(font.pixelSize(), kWindowFontPixels);
        QVERIFY(windows_->mainControl<QLabel>("Label1").font().bold());
        QVERIFY(windows_->mainControl<QCheckBox>("CheckBox1").font().bold());
        QVERIFY(!windows_->mainControl<QPushButton>("BitBtn3").font().bold());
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
        for (QWidget* window : {static_cast<QWidget*>(&windows_->main()),
                                static_cast<QWidget*>(&windows_->report())}) {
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

    // No label's text runs past its window or lies on another control, in any language; the
    // check box and button texts fit their controls.
    void textsFitTheLayout_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("at start") << "";
        QTest::newRow("Русский") << "Русский";
        QTest::newRow("Английский") << "Английский";
        QTest::newRow("Украинский") << "Украинский";
    }
    void textsFitTheLayout() {
        QFETCH(QString, language);
        auto& list = windows_->mainControl<QComboBox>("ComboBox1");
        if (!language.isEmpty()) {
            list.setFocus();
            list.lineEdit()->clear();
            typeText(list.lineEdit(), language);
        }
        const QString suffix =
            language.isEmpty() ? "start" : QString::number(list.findText(language));
        keepRendering(windows_->main(), "main-" + suffix);
        keepRendering(windows_->report(), "report-" + suffix);

        const QStringList problems = misfits(windows_->main()) + misfits(windows_->report());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));

        for (QWidget* window : {static_cast<QWidget*>(&windows_->main()),
                                static_cast<QWidget*>(&windows_->report())}) {
            for (const auto& [control, geometry] : designControls(*window)) {
                if (geometry.left() >= window->width()) {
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
