#include "ui/filename_edit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include "ui/handler_guard.h"
#include "ui/window_pictures.h"

namespace brassmill {
namespace {

constexpr int kButtonWidth = 21;

// The editor's text without the double quotes that enclose a path holding a blank.
QString withoutEnclosingQuotes(QString text) {
    if (text.startsWith(u'"')) {
        text.remove(0, 1);
    }
    if (text.endsWith(u'"')) {
        text.chop(1);
    }
    return text;
}

}  // namespace

FilenameEdit::FilenameEdit(QWidget* parent)
    : QWidget(parent),
      lineEdit_(new QLineEdit(this)),
      browseButton_(new QToolButton(this)),
      dialog_(runBrowseDialog) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lineEdit_);
    layout->addWidget(browseButton_);

    // Our own picture: the style's folder icon goes through an icon theme search at start-up.
    browseButton_->setIcon(buttonPicture(kBrowsePicture));
    browseButton_->setFixedWidth(kButtonWidth);
    browseButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The editor is the one tab stop; the button is for the mouse, Alt+Down for the keyboard.
    browseButton_->setFocusPolicy(Qt::NoFocus);
    lineEdit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(lineEdit_->focusPolicy());
    setFocusProxy(lineEdit_);
    // The editor takes no dropped text; a dropped file goes to the window, which hands it to
    // takeChosenFile like the dialog's choice.
    lineEdit_->setAcceptDrops(false);
    lineEdit_->installEventFilter(this);

    connect(browseButton_, &QToolButton::clicked, this, guarded(this, &FilenameEdit::browse));
}

QString FilenameEdit::text() const {
    return lineEdit_->text();
}

void FilenameEdit::setText(const QString& text) {
    lineEdit_->setText(text);
}

void FilenameEdit::setBrowseDialog(BrowseDialog dialog) {
    dialog_ = std::move(dialog);
}

void FilenameEdit::browse() {
    QString startFolder = lastFolder_;
    QString startFile;
    const QString named = withoutEnclosingQuotes(text());
    if (!named.isEmpty()) {
        const QFileInfo file(named);
        startFolder = file.absolutePath();
        startFile = file.fileName();
    }
    const std::optional<QString> chosen = dialog_(window(), startFolder, startFile);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    takeChosenFile(*chosen);
}

void FilenameEdit::takeChosenFile(const QString& path) {
    const QFileInfo file(path);
    // Relative names used later (the saved log) resolve against the chosen file's folder.
    QDir::setCurrent(file.absolutePath());
    lastFolder_ = file.absolutePath();
    setText(fileNameEditText(QDir::toNativeSeparators(file.absoluteFilePath())));
}

bool FilenameEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
            runHandler([this] { browse(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString fileNameEditText(const QString& path) {
    if (path.contains(u' ') && !path.startsWith(u'"')) {
        return u'"' + path + u'"';
    }
    return path;
}

std::optional<QString> draggedFile(const QMimeData& data) {
    if (!data.hasUrls()) {
        return std::nullopt;
    }
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir()) {
            return url.toLocalFile();
        }
    }
    return std::nullopt;
}

std::optional<QString> runBrowseDialog(QWidget* parent, const QString& startFolder,
                                       const QString& startFile) {
    QFileDialog dialog(parent, QStringLiteral("Browse"), startFolder);
    dialog.setNameFilter(QStringLiteral("All files (*.*)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!startFile.isEmpty()) {
        dialog.selectFile(startFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace brassmill
