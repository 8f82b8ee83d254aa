#include "ui/source_view.h"

#include <QShortcut>
#include <string_view>

#include "compile/platform/file_services.h"
#include "compile/text/windows_1251.h"
#include "ui/handler_guard.h"
#include "ui/languages.h"
#include "ui/message_boxes.h"
#include "ui/window_look.h"
#include "ui_source_view.h"

namespace brassmill {
namespace {

// Lighter than the log's colours of the same kinds, so the text stays readable on them.
const QColor kErrorMark(255, 215, 215);
const QColor kWarningMark(255, 236, 190);

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A source file's text as the compile log reads the compiler's lines: UTF-8 when it is that,
// else Windows-1251, which is how pasted source is stored.
QString sourceText(std::string_view bytes) {
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    return QString::fromStdString(decodeUtf8OrWindows1251(bytes));
}

}  // namespace

SourceView::SourceView(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SourceView>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::Window);
    applyWindowColoursAndFont(*this);
    // Closing it only hides it; only the main window's closing ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto step = [this](int direction) {
        return [this, direction] { runHandler([&] { emit messageStepRequested(direction); }); };
    };
    connect(new QShortcut(QKeySequence(Qt::Key_F8), this), &QShortcut::activated, this, step(1));
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), this), &QShortcut::activated, this,
            step(-1));
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    applyLanguage(0);
}

SourceView::~SourceView() {
    disconnectControls(*this);
}

bool SourceView::showPlace(const SourcePlace& place, QWidget* boxOwner) {
    const FileContent content = readWholeFile(place.file.toStdString());
    if (content.status != FileContent::Status::Read) {
        QString text = sourceViewText(SourceViewText::CannotRead, language_).arg(place.file);
        const QString reason = content.status == FileContent::Status::Missing
                                   ? sourceViewText(SourceViewText::NotFound, language_)
                                   : QString::fromStdString(content.reason);
        if (!reason.isEmpty()) {
            text += u'\n' + reason;
        }
        showMessageBox({boxOwner, QMessageBox::Warning, kApplicationTitle, text});
        return false;
    }
    // Stepping through the messages of one file reads it each time, as it may have changed;
    // when it has not, the text stays as laid out, which is most of the cost of a long file.
    if (place.file != place_.file || content.bytes != shownBytes_) {
        ui->Memo1->setSourceLines(sourceText(content.bytes));
        shownBytes_ = content.bytes;
    }
    place_ = place;
    ui->Label1->setText(place.message);
    QPalette messagePalette = ui->Label1->palette();
    messagePalette.setBrush(QPalette::WindowText, logLineFormat(place.kind).foreground());
    ui->Label1->setPalette(messagePalette);
    showExplanation();
    showCaption();
    showCentredOnFirstShowing(*this, placed_);
    // Once shown, the text has its size to scroll in.
    ui->Memo1->markLines(place.firstLine, place.lastLine,
                         place.kind == LogLineKind::Warning ? kWarningMark : kErrorMark);
    ui->Memo1->setFocus(Qt::OtherFocusReason);
    return true;
}

void SourceView::applyLanguage(std::size_t language) {
    language_ = language;
    ui->Label2->setText(sourceViewText(SourceViewText::Hint, language));
    if (!place_.file.isEmpty()) {
        showCaption();
        showExplanation();
    }
}

void SourceView::showCaption() {
    setWindowTitle(sourceViewText(SourceViewText::Caption, language_)
                       .arg(place_.file, QString::number(place_.firstLine)));
}

void SourceView::showExplanation() {
    const QString explanation = place_.explanation ? place_.explanation(language_) : QString();
    ui->Label3->setText(explanation);
    // A message we cannot explain leaves no empty gap between the message and the text.
    ui->Label3->setVisible(!explanation.isEmpty());
}

}  // namespace brassmill
