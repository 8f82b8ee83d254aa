/*
 * Shows a copy of the compile log and leads from its messages to source lines. setMemoText stores
 * the text along with what its file names stand for; the event filter then turns double clicks,
 * Enter and tooltip requests into lookups by the memo's block number. A message about pasted
 * source leaves as a signal, while another that names a place opens in a source view, which sends
 * step requests back here. viewedLogLine_ remembers where stepping goes on from.
 */
#include "ui/report_window.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>

#include "ui/handler_guard.h"
#include "ui/languages.h"
#include "ui/log_highlighter.h"
#include "ui/memo_text.h"
#include "ui/source_view.h"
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
    // Sized again only now, since the larger bold font changes the room the text needs.
    ui->Label1->adjustSize();

    ui->BitBtn1->setIcon(buttonPicture(kClosePicture));
    ui->BitBtn1->setIconSize(QSize(16, 16));
    connect(ui->BitBtn1, &QPushButton::clicked, this, guarded(this, &TForm2::BitBtn1Click));

    new LogHighlighter(*ui->Memo1);
    memoFiller_ = new MemoFiller(*ui->Memo1);
    // Mouse and tooltip events reach the editor's viewport and key presses the editor itself, so
    // the filter has to sit on both.
    ui->Memo1->viewport()->installEventFilter(this);
    ui->Memo1->installEventFilter(this);
}

TForm2::~TForm2() {
    disconnectControls(*this);
}

void TForm2::showReport() {
    showCentredOnFirstShowing(*this, placed_);
}

void TForm2::setMemoText(const QString& text, const QString& pastedSource,
                         const MessageSources& sources) {
    pastedSource_ = pastedSource;
    sources_ = sources;
    // A block number of the old log means nothing in the new one; -1 makes the next step start
    // from an end of the log.
    viewedLogLine_ = -1;
    memoFiller_->setText(text);
}

bool TForm2::memoFilling() const {
    return memoFiller_->filling();
}

void TForm2::applyLanguage(int language) {
    brassmill::applyLanguage(*this, LanguageWindow::Report, static_cast<std::size_t>(language));
    language_ = language;
    // A view that is not built yet takes the language from language_ when sourceView() makes it.
    if (sourceView_) {
        sourceView_->applyLanguage(static_cast<std::size_t>(language));
    }
}

void TForm2::BitBtn1Click() {
    close();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Memo1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::LeftButton) {
            // The memo still selects the word as usual; the jump comes on top of it.
            runHandler([&] {
                chooseMessage(
                    ui->Memo1->cursorForPosition(click->position().toPoint()).blockNumber());
            });
        }
    }
    if (watched == ui->Memo1->viewport() && event->type() == QEvent::ToolTip) {
        runHandler([&] { showExplanationTip(*static_cast<QHelpEvent*>(event)); });
        return true;
    }
    if (watched == ui->Memo1 && event->type() == QEvent::KeyPress) {
        // Enter on a message that leads somewhere goes there; anywhere else it starts a new line.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the keypad carries KeypadModifier, so that bit is masked out. Shift+Enter or
        // Ctrl+Enter fails the test and stays with the memo.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            bool led = false;
            runHandler([&] { led = chooseMessage(ui->Memo1->textCursor().blockNumber()); });
            if (led) {
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm2::chooseMessage(int logLine) {
    const QString line = ui->Memo1->document()->findBlockByNumber(logLine).text();
    // Pasted source is tried first, so its messages select lines in the editor the user typed in
    // instead of opening the file written from it. With firstLine 12 and lastLine 0 the signal
    // carries 12 to 12.
    if (!pastedSource_.isEmpty()) {
        const std::optional<CompilerMessage> message = compilerMessage(line);
        if (message && message->firstLine >= 1 && isMessageAbout(*message, pastedSource_)) {
            emit sourceLinesChosen(message->firstLine,
                                   std::max(message->firstLine, message->lastLine));
            return true;
        }
    }
    return showInSourceView(logLine, this);
}

// The result says whether the line names a place, not whether the file could be shown, so Enter on
// such a line is used up either way. viewedLogLine_ moves only when the view did show it.
bool TForm2::showInSourceView(int logLine, QWidget* boxOwner) {
    const std::optional<SourcePlace> place =
        sources_.placeOf(ui->Memo1->document()->findBlockByNumber(logLine).text());
    if (!place) {
        return false;
    }
    if (sourceView().showPlace(*place, boxOwner)) {
        viewedLogLine_ = logLine;
    }
    return true;
}

void TForm2::stepMessage(int direction) {
    const QTextDocument& log = *ui->Memo1->document();
    int line = viewedLogLine_;
    // Starts one step outside the log, as the loop moves before it looks: forward goes from -1 to
    // block 0, backward in a log of 40 blocks from 40 to 39. There is no wrapping; past the last
    // message nothing changes. While the memo is still filling, only the blocks already in it are
    // searched.
    if (line < 0) {
        line = direction > 0 ? -1 : log.blockCount();
    }
    for (line += direction; line >= 0 && line < log.blockCount(); line += direction) {
        if (sources_.placeOf(log.findBlockByNumber(line).text())) {
            // A file that cannot be read is stepped over after its box, not stuck on.
            showInSourceView(line, sourceView_.get());
            viewedLogLine_ = line;
            // The memo's cursor follows the step, so Enter there acts on the message just reached.
            ui->Memo1->setTextCursor(QTextCursor(log.findBlockByNumber(line)));
            return;
        }
    }
}

void TForm2::showExplanationTip(const QHelpEvent& help) {
    // The event was caught on the viewport, so its position is already in the coordinates that
    // cursorForPosition and cursorRect use.
    const QTextCursor cursor = ui->Memo1->cursorForPosition(help.pos());
    const QRect line = ui->Memo1->cursorRect(cursor);
    // Below the last line the nearest line is not one the pointer rests on.
    const bool onLine = help.pos().y() >= line.top() && help.pos().y() <= line.bottom();
    const QString explanation =
        onLine ? sources_.explanationOf(cursor.block().text(), static_cast<std::size_t>(language_))
               : QString();
    if (explanation.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // As rich text the tip wraps its lines; the text itself is escaped, as it quotes code.
    const QString tip =
        "<p>" + explanation.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) + "</p>";
    // The rectangle spans the viewport's width at this line's height, so the tip goes away once
    // the pointer leaves the line.
    QToolTip::showText(help.globalPos(), tip, ui->Memo1->viewport(),
                       QRect(0, line.top(), ui->Memo1->viewport()->width(), line.height()));
}

SourceView& TForm2::sourceView() {
    if (!sourceView_) {
        sourceView_ = std::make_unique<SourceView>();
        sourceView_->applyLanguage(static_cast<std::size_t>(language_));
        connect(sourceView_.get(), &SourceView::messageStepRequested, this,
                [this](int direction) { stepMessage(direction); });
    }
    return *sourceView_;
}

}  // namespace brassmill
