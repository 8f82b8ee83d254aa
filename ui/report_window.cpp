#include "ui/report_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTextBlock>
#include <algorithm>

#include "ui/handler_guard.h"
#include "ui/languages.h"
#include "ui/log_highlighter.h"
#include "ui/memo_text.h"
#include "ui/window_look.h"
#include "ui/window_pictures.h"
#include "ui_report_window.h"

namespace brassmill {

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Form2>()) {
    ui->setupUi(this);
    applyWindowLook(*this);
    // Closing this window hides it; only the main window's closing ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    ui->Image1->setPixmap(bannerPixmap());
    QFont headingFont = ui->Label1->font();
    headingFont.setPixelSize(kHeadingFontPixels);
    headingFont.setBold(true);
    ui->Label1->setFont(headingFont);
    QPalette headingPalette = ui->Label1->palette();
    headingPalette.setColor(QPalette::WindowText, QColor(0, 128, 128));
    ui->Label1->setPalette(headingPalette);
    ui->Label1->adjustSize();

    ui->BitBtn1->setIcon(buttonPicture(kClosePicture));
    ui->BitBtn1->setIconSize(QSize(16, 16));
    connect(ui->BitBtn1, &QPushButton::clicked, this, guarded(this, &TForm2::BitBtn1Click));

    new LogHighlighter(*ui->Memo1);
    memoFiller_ = new MemoFiller(*ui->Memo1);
    ui->Memo1->viewport()->installEventFilter(this);
}

TForm2::~TForm2() {
    disconnectControls(*this);
}

void TForm2::showReport() {
    if (!placed_) {
        placed_ = true;
        // The native window knows its frame, where the platform tells it before the first
        // showing; otherwise the client size stands in for the outer size.
        (void)winId();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(centredTopLeft(screen->virtualGeometry(), frameGeometry().size()));
        }
    }
    show();
    raise();
    activateWindow();
}

void TForm2::setMemoText(const QString& text, const QString& pastedSource) {
    pastedSource_ = pastedSource;
    memoFiller_->setText(text);
}

bool TForm2::memoFilling() const {
    return memoFiller_->filling();
}

void TForm2::applyLanguage(int language) {
    brassmill::applyLanguage(*this, LanguageWindow::Report, static_cast<std::size_t>(language));
}

void TForm2::BitBtn1Click() {
    close();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Memo1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::LeftButton) {
            // The memo still selects the word as usual; the jump comes on top of it.
            runHandler([&] { chooseMessageAt(click->position().toPoint()); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm2::chooseMessageAt(QPoint viewportPoint) {
    if (pastedSource_.isEmpty()) {
        return;
    }
    const QTextBlock line = ui->Memo1->cursorForPosition(viewportPoint).block();
    const std::optional<CompilerMessage> message = compilerMessage(line.text());
    if (!message || message->firstLine < 1 || !isMessageAbout(*message, pastedSource_)) {
        return;
    }
    emit sourceLinesChosen(message->firstLine, std::max(message->firstLine, message->lastLine));
}

QPoint centredTopLeft(const QRect& virtualScreen, QSize outerSize) {
    return virtualScreen.topLeft() +
           QPoint(std::max(0, (virtualScreen.width() - outerSize.width()) / 2),
                  std::max(0, (virtualScreen.height() - outerSize.height()) / 2));
}

}  // namespace brassmill
