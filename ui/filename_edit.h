#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QMimeData;
class QToolButton;

// The file-name editor: a line editor with a browse button at its right end. The button and
// Alt+Down open a file-open dialog; the chosen file's folder becomes the current directory and
// its full path goes into the editor.
namespace brassmill {

class FilenameEdit : public QWidget {
    Q_OBJECT
public:
    // Asks the user for a file, starting in startFolder with startFile proposed (either may be
    // empty); returns the chosen path, or nothing when the user cancels.
    using BrowseDialog = std::function<std::optional<QString>(
        QWidget* parent, const QString& startFolder, const QString& startFile)>;

    explicit FilenameEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    QLineEdit* lineEdit() const { return lineEdit_; }
    QToolButton* browseButton() const { return browseButton_; }

    // Tests put a dialog of their own in place of the real one.
    void setBrowseDialog(BrowseDialog dialog);

    // Takes a file as the browse dialog's choice: its folder becomes the current directory and
    // the start of the next dialog, its full path the editor's text.
    void takeChosenFile(const QString& path);

public slots:
    void browse();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* lineEdit_;
    QToolButton* browseButton_;
    BrowseDialog dialog_;
    QString lastFolder_;
};

// The editor's text for a chosen path: in double quotes when the path holds a blank and does not
// already begin with a double quote, bare otherwise.
QString fileNameEditText(const QString& path);

// The file a drag from a file manager carries: the first local file that is not a folder.
std::optional<QString> draggedFile(const QMimeData& data);

// The system's file-open dialog titled "Browse" with the one filter "All files (*.*)"; it also
// accepts the name of a file that does not exist.
std::optional<QString> runBrowseDialog(QWidget* parent, const QString& startFolder,
                                       const QString& startFile);

}  // namespace brassmill
