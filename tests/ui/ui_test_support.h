#pragma once

// What the window tests share: both windows built as start-up builds them over a program folder
// of the test's own, message boxes recorded instead of shown, and a current directory that comes
// back afterwards.
#include <QDir>
#include <QString>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_files.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/report_window.h"

namespace brassmill::test {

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

// Form1 then Form2, as start-up makes them, reachable through the program-wide references.
class Windows {
public:
    explicit Windows(const std::string& programFolder)
        : main_(std::make_unique<TForm1>(programFolder)), report_(std::make_unique<TForm2>()) {
        Form1 = main_.get();
        Form2 = report_.get();
        QObject::connect(report_.get(), &TForm2::sourceLinesChosen, main_.get(),
                         &TForm1::selectSourceLines);
    }
    ~Windows() {
        Form2 = nullptr;
        Form1 = nullptr;
    }
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    TForm1& main() { return *main_; }
    TForm2& report() { return *report_; }

    // Controls by their design names; both windows have a Memo1, an Image1, a Label1 and a
    // BitBtn1, so the window is always named.
    template <typename Control>
    Control& mainControl(const char* name) {
        return control<Control>(*main_, name);
    }
    template <typename Control>
    Control& reportControl(const char* name) {
        return control<Control>(*report_, name);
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

    std::unique_ptr<TForm1> main_;
    std::unique_ptr<TForm2> report_;
};

// Types text key by key into a widget; unlike QTest::keyClicks it takes any letter.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar letter : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(letter.toUpper().unicode()),
                            QString(letter), Qt::NoModifier);
    }
}

// A program folder laid out as for the real compiler: the stand-in as its amxxpc.exe, the
// compiler's library and an include folder beside it.
inline void placeStandInCompiler(const TempFolder& programFolder) {
    std::filesystem::copy_file(STAND_IN_COMPILER, programFolder.path() / "amxxpc.exe");
    writeBytes(programFolder.path() / COMPILER_LIBRARY, "");
    std::filesystem::create_directory(programFolder.path() / "include");
    writeBytes(programFolder.path() / "include" / "amxmodx.inc", "#define _amxmodx_included\r\n");
}

}  // namespace brassmill::test
