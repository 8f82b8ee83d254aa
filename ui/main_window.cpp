#include "ui/main_window.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <exception>

#include "compile/compile_commands.h"
#include "compile/explain/context_explanation.h"
#include "compile/platform/file_services.h"
#include "ui/compile_session.h"
#include "ui/filename_edit.h"
#include "ui/handler_guard.h"
#include "ui/link_label.h"
#include "ui/memo_text.h"
#include "ui/message_boxes.h"
#include "ui/window_look.h"
#include "ui/window_pictures.h"
#include "ui_main_window.h"

namespace brassmill {

TForm1::TForm1(ProgramFolder programFolder, QWidget* parent,
               const std::function<void(QWidget&)>& showFrame)
    : QWidget(parent), ui(std::make_unique<Ui::Form1>()), programFolder_(std::move(programFolder)) {
    // The frame first: its designed size and caption, the look, the place.
    resize(kMainWindowSize);
    setWindowTitle(windowCaption(LanguageWindow::Main, 0));
    applyWindowLook(*this);
    // The designed place is (232, -12); a negative coordinate is raised to 0 so the caption bar
    // stays on the screen.
    move(232, 0);
    if (showFrame) {
        // Shown before its controls exist, the window reaches the screen while the fonts load;
        // it paints only once the event loop runs, with every control in place.
        showFrame(*this);
    }
    ui->setupUi(this);
    // The hidden log memo is only ever written by compiles: an undo history would keep a second
    // copy of a long log.
    ui->Memo1->setUndoRedoEnabled(false);

    ui->Image1->setPixmap(bannerPixmap());
    const QIcon compilePicture = buttonPicture(kCompilePicture);
    for (QPushButton* button : {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3, ui->BitBtn4}) {
        button->setIcon(compilePicture);
        button->setIconSize(QSize(16, 16));
    }
    for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3, static_cast<QLabel*>(ui->Label4),
                          static_cast<QLabel*>(ui->Label5)}) {
        label->adjustSize();
    }

    // The language list takes typed text as it is: no completion of a typed beginning and no
    // new items. It starts with "Русский" typed in and no item chosen.
    for (const std::string_view name : kLanguageNames) {
        ui->ComboBox1->addItem(QString::fromUtf8(name));
    }
    ui->ComboBox1->setCompleter(nullptr);
    ui->ComboBox1->setCurrentIndex(-1);
    ui->ComboBox1->setEditText(QString::fromUtf8(kLanguageNames[0]));

    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &TForm1::Button1Click));
    connect(ui->BitBtn1, &QPushButton::clicked, this, guarded(this, &TForm1::BitBtn1Click));
    connect(ui->BitBtn2, &QPushButton::clicked, this, guarded(this, &TForm1::BitBtn2Click));
    connect(ui->BitBtn3, &QPushButton::clicked, this, guarded(this, &TForm1::BitBtn3Click));
    connect(ui->BitBtn4, &QPushButton::clicked, this, guarded(this, &TForm1::BitBtn4Click));
    connect(ui->CheckBox2, &QCheckBox::toggled, this, guarded(this, &TForm1::CheckBox2Click));
    // A choice from the list counts even when it leaves the text as it was (right after start
    // the text is already "Русский"); typing counts once per changing key stroke.
    connect(ui->ComboBox1, &QComboBox::activated, this, guarded(this, &TForm1::ComboBox1Change));
    connect(ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, this,
            guarded(this, &TForm1::ComboBox1Change));
    connect(ui->Label4, &LinkLabel::clicked, this, guarded(this, &TForm1::Label4Click));
    connect(ui->Label5, &LinkLabel::clicked, this, guarded(this, &TForm1::Label5Click));

    // A file dropped anywhere on the window goes to the file-name editor, also over the
    // controls that take dropped text themselves; text still drops into them as before.
    setAcceptDrops(true);
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control->acceptDrops()) {
            control->installEventFilter(this);
        }
    }
    if (isVisible()) {
        showControlsBuiltAfterWindow(*this);
    }
}

TForm1::~TForm1() {
    disconnectControls(*this);
}

CompileResult TForm1::runCompile(CompileSession& session, Banner banner, bool pasted) {
    const PickedSource source(programFolder_, ui->FilenameEdit1->text().toStdString());
    const CompileSession::Result result = session.run(programFolder_, banner, source);
    // The compiler names the pasted source's file by the path it was given: the program folder
    // and the name, in the form a narrow-character program can open.
    logPastedSource_ = pasted ? QString::fromUtf8(pathForNarrowProgram(
                                    programFolder_.sourceCopy(source.pluginFileName())))
                              : QString();
    // With the source copy in place as the compiler saw it.
    logSources_ = MessageSources(programFolder_, source);
    logSources_.setContextExplainer(contextExplainer({programFolder_, source.folder()}));
    // What was logged before a failure stays shown, as the error box comes after it.
    if (result.failure) {
        std::rethrow_exception(result.failure);
    }
    return result.compile;
}

void TForm1::BitBtn1Click() {
    compileAndReport(false);
}

void TForm1::compileAndReport(bool pasted) {
    CompileSession session(*ui->Memo1, *this);
    const CompileResult result = runCompile(session, Banner::Long, pasted);
    if (!result.logReady()) {
        return;
    }
    if (ui->CheckBox2->isChecked()) {
        emit reportShowRequested();
    }
    emit reportCopied(memoLogText(*ui->Memo1), logPastedSource_, logSources_);
    // The compiler's messages are shown before anything that went wrong after the compile.
    if (const auto error = finishCompile(result, ui->CheckBox1->isChecked(),
                                         [&] { saveCompileLog(memoLogLines(*ui->Memo1)); })) {
        showErrorBox(QString::fromUtf8(*error));
    }
}

void TForm1::BitBtn2Click() {
    const QString typedName = ui->Edit1->text();
    const std::string pluginName = pastedPluginName(typedName.toStdString());
    if (QString::fromStdString(pluginName) != typedName) {
        // Shown before the file is written, so it stays even when writing fails.
        ui->Edit1->setText(QString::fromStdString(pluginName));
    }
    const std::string editorText =
        writePastedSource(programFolder_, pluginName, memoTextWithCrLf(*ui->Memo2).toStdString());
    ui->FilenameEdit1->setText(QString::fromUtf8(editorText));
    compileAndReport(true);
}

void TForm1::BitBtn3Click() {
    if (ui->FilenameEdit1->text().isEmpty()) {
        showMessageBox(
            {this, QMessageBox::Information, QStringLiteral("Файл не выбран!"),
             QStringLiteral("Не выбран файл для компиляции,пожалуйста будьте внимательны")});
        return;
    }
    BitBtn1Click();
}

void TForm1::BitBtn4Click() {
    if (ui->Memo2->document()->isEmpty()) {
        showMessageBox(
            {this, QMessageBox::Information, QStringLiteral("Код не получен!"),
             QStringLiteral("Поле,для ввода исходного кода пустое,пожалуйста будьте внимательны")});
        return;
    }
    BitBtn2Click();
}

void TForm1::Button1Click() {
    CompileSession session(*ui->Memo1, *this);
    if (const auto recordError = runCompile(session, Banner::Short).recordError) {
        showErrorBox(QString::fromUtf8(*recordError));
    }
}

void TForm1::CheckBox2Click() {
    if (ui->CheckBox2->isChecked()) {
        emit reportShowRequested();
    }
    emit reportCopied(memoLogText(*ui->Memo1), logPastedSource_, logSources_);
}

void TForm1::ComboBox1Change() {
    // Any other text, a partly typed name included, changes nothing.
    if (const std::optional<std::size_t> language = languageNamed(ui->ComboBox1->currentText())) {
        applyLanguage(*this, LanguageWindow::Main, *language);
        emit languageChosen(static_cast<int>(*language));
    }
}

void TForm1::Label4Click() {
    openWebAddress(ui->Label4->text());
}

void TForm1::Label5Click() {
    openWebAddress(ui->Label5->text());
}

void TForm1::selectSourceLines(int firstLine, int lastLine) {
    // The file had a line break wherever the editor has one, Shift+Enter's included, so lines
    // are counted over the raw text rather than by blocks.
    const QString text = ui->Memo2->document()->toRawText();
    int start = -1;
    int end = -1;
    int line = 1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool lineEnds = i == text.size() || text[i] == QChar::ParagraphSeparator ||
                              text[i] == QChar::LineSeparator;
        if (line == firstLine && start < 0) {
            start = static_cast<int>(i);
        }
        if (!lineEnds) {
            continue;
        }
        if (line == lastLine || i == text.size()) {
            end = static_cast<int>(i);
            break;
        }
        ++line;
    }
    if (start < 0) {
        return;
    }
    // The cursor stays at the start of the lines, so a long line shows its beginning.
    QTextCursor cursor(ui->Memo2->document());
    cursor.setPosition(end);
    cursor.setPosition(start, QTextCursor::KeepAnchor);
    ui->Memo2->setTextCursor(cursor);
    raise();
    activateWindow();
    ui->Memo2->setFocus(Qt::OtherFocusReason);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!takeFileDrag(event)) {
        QWidget::dragEnterEvent(event);
    }
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    if (!takeFileDrag(event)) {
        QWidget::dragMoveEvent(event);
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    if (!takeFileDrag(event)) {
        QWidget::dropEvent(event);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (takeFileDrag(event)) {
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::takeFileDrag(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    const std::optional<QString> file = draggedFile(*drop->mimeData());
    if (!file) {
        return false;
    }
    // Copy, or else link: with a move the file manager would take the file away afterwards.
    const Qt::DropActions offered = drop->possibleActions();
    if (offered.testFlag(Qt::CopyAction)) {
        drop->setDropAction(Qt::CopyAction);
    } else if (offered.testFlag(Qt::LinkAction)) {
        drop->setDropAction(Qt::LinkAction);
    } else {
        drop->ignore();
        return true;
    }
    drop->accept();
    if (event->type() == QEvent::Drop) {
        runHandler([&] { ui->FilenameEdit1->takeChosenFile(*file); });
    }
    return true;
}

}  // namespace brassmill
