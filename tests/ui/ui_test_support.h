#pragma once

// What the window tests share: both windows built as start-up builds them over a program folder
// of the test's own, message boxes recorded instead of shown, and a current directory that comes
// back afterwards.
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "ui/memo_text.h"
#include "ui/message_boxes.h"
#include "ui/program_windows.h"

namespace brassmill::test {

// The text that shows the lines in an editor, each line followed by a line break: what the main
// window hands the report window for a log of these lines.
inline QString textOfLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += u'\n';
    }
    return text;
}

inline std::vector<std::string> utf8Lines(const QStringList& lines) {
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines) {
        result.push_back(line.toStdString());
    }
    return result;
}

class RecordedMessageBoxes {
public:
    RecordedMessageBoxes()
        : previous_(replaceMessageBoxPresenter(
              [this](const MessageBoxRequest& request) { boxes.push_back(request); })) {}
    ~RecordedMessageBoxes() { replaceMessageBoxPresenter(std::move(previous_)); }
    RecordedMessageBoxes(const RecordedMessageBoxes&) = delete;
    RecordedMessageBoxes& operator=(const RecordedMessageBoxes&) = delete;

    std::vector<MessageBoxRequest> boxes;

private:
    MessageBoxPresenter previous_;
};

// A path as Qt takes it, whatever the platform's narrow code page.
inline QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::filesystem::path& directory)
        : previous_(QDir::currentPath()) {
        QDir::setCurrent(qtPath(directory));
    }
    ~CurrentDirectoryScope() { QDir::setCurrent(previous_); }
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

private:
    QString previous_;
};

// Both windows as start-up builds and wires them, with their controls reachable by name.
class Windows {
public:
    explicit Windows(const std::string& programFolder) : windows_(ProgramFolder(programFolder)) {}

    TForm1& main() { return windows_.main(); }
    TForm2& report() { return windows_.report(); }

    // Controls by their design names; both windows have a Memo1, an Image1, a Label1 and a
    // BitBtn1, so the window is always named.
    template <typename Control>
    Control& mainControl(const char* name) {
        return control<Control>(main(), name);
    }
    template <typename Control>
    Control& reportControl(const char* name) {
        return control<Control>(report(), name);
    }

private:
    template <typename Control>
    static Control& control(QWidget& window, const char* name) {
        auto* found = window.findChild<Control*>(QString::fromLatin1(name));
        if (found == nullptr) {
            throw std::logic_error(std::string("no control ") + name);
        }
        return *found;
    }

    ProgramWindows windows_;
};

// The base of the window suites: before each test a program folder and a work folder of its
// own, both with a blank in their names, the work folder made the current directory, and both
// windows over the program folder; after it all goes, the current directory comes back.
class WindowTest : public QObject {
    Q_OBJECT

protected:
    Windows& windows() { return *windows_; }
    const TempFolder& programFolder() const { return *programFolder_; }
    // A file of the program folder; the name is UTF-8.
    std::filesystem::path inProgramFolder(const std::string& name) const {
        return programFolder().path() / std::filesystem::u8path(name);
    }
    const TempFolder& workFolder() const { return *workFolder_; }

    // What a suite adds before each test, once the windows are built, and takes away after it,
    // before they go.
    virtual void prepare() {}
    virtual void tidy() {}

private slots:
    void init() {
        programFolder_ = std::make_unique<TempFolder>("brassmill program");
        workFolder_ = std::make_unique<TempFolder>("brassmill work");
        current_ = std::make_unique<CurrentDirectoryScope>(workFolder_->path());
        windows_ = std::make_unique<Windows>(programFolder_->folder());
        prepare();
    }
    void cleanup() {
        tidy();
        windows_.reset();
        current_.reset();
        workFolder_.reset();
        programFolder_.reset();
    }

private:
    std::unique_ptr<TempFolder> programFolder_;
    std::unique_ptr<TempFolder> workFolder_;
    std::unique_ptr<CurrentDirectoryScope> current_;
    std::unique_ptr<Windows> windows_;
};

// Types text key by key into a widget; unlike QTest::keyClicks it takes any letter.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar letter : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(letter.toUpper().unicode()),
                            QString(letter), Qt::NoModifier);
    }
}

// The stand-in compiler's banner as the compile log shows it.
inline QStringList standInBannerLog() {
    QStringList lines;
    for (const std::string& line : kStandInBannerLog) {
        lines.push_back(QString::fromStdString(line));
    }
    return lines;
}

// The memo line that holds the text; -1 when none does.
inline int memoLineWith(const QPlainTextEdit& memo, const QString& text) {
    const QStringList lines = memoLines(memo);
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(text)) {
            return i;
        }
    }
    return -1;
}

// The point in the memo's viewport at the middle of a line's text.
inline QPoint pointOnLine(QPlainTextEdit& memo, int line) {
    QTextCursor cursor(memo.document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
    return memo.cursorRect(cursor).center();
}

// A program folder laid out as for the real compiler: the stand-in as its amxxpc.exe, the
// compiler's library and an include folder beside it.
inline void placeStandInCompiler(const TempFolder& programFolder) {
    layOutProgramFolder(programFolder.path(), STAND_IN_COMPILER, COMPILER_LIBRARY);
}

// The compile log's banners: the compile buttons' long one and the unseen button's short one.
inline const QString kLongBannerTitle =
    "********************************************AMXXPC compile.exe"
    "***************************************************";
inline const QString kLongBannerAuthors =
    "********************************************by the AMX Mod X Dev Team"
    "********************************************";
inline const QString kShortBannerTitle =
    "**********************AMXXPC compile.exe**********************";
inline const QString kShortBannerAuthors =
    "**********************by the AMX Mod X Dev Team**********************";

// Counts the paints of what it watches.
class PaintTally final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

// A left click posted to the widget, as the window system delivers one: near its left edge,
// where a check box has its box.
inline void postClick(QWidget& widget) {
    const QPointF at(6, widget.height() / 2.0);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QCoreApplication::postEvent(
            &widget, new QMouseEvent(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                                     Qt::LeftButton, Qt::NoModifier));
    }
}

// A key press and release posted to the widget, as the window system delivers them.
inline void postKey(QWidget& widget, Qt::Key key, const QString& text = {}) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QCoreApplication::postEvent(&widget, new QKeyEvent(type, key, Qt::NoModifier, text));
    }
}

}  // namespace brassmill::test
