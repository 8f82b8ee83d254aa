#pragma once

#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "compile/files/program_folder.h"
#include "compile/run/compile_request.h"
#include "ui/languages.h"
#include "ui/message_sources.h"

namespace Ui {
class Form1;
}

namespace brassmill {

class CompileSession;

// The main window's designed size, which its layout file gives too.
inline constexpr QSize kMainWindowSize(553, 696);

// The main window: choose a source file or paste source, pick the language and the logging
// options, and compile. Its hidden Memo1 holds the compile log. It reaches the report window only
// through its signals, which ProgramWindows connects.
//
// Its controls and handlers keep the design's names (ui/main_window.ui lays them out):
//
//   control        what it is                                   handler
//   Image1         the banner across the top                    -
//   Label1         "Выберите *.sma", beside the file-name editor -
//   Label2         the line above the source editor             -
//   Label3         "Имя плагина:", beside Edit1                 -
//   Label4, 5      the two web links at the bottom              Label4Click, Label5Click
//   FilenameEdit1  the file-name editor with its browse button  -
//   BitBtn3        compile the chosen file (seen)               BitBtn3Click: BitBtn1's command
//   BitBtn1        compile the chosen file (hidden; the         BitBtn1Click: long banner, report
//                  command behind BitBtn3)                      shown and saved as the options say
//   Button1        compile the chosen file (never seen; first   Button1Click: short banner, the
//                  in tab order, so Enter at start runs it)     compile log only
//   Memo2          the source editor (pasted source)            -
//   Edit1          the plugin name for pasted source            -
//   BitBtn4        compile the pasted source (seen)             BitBtn4Click: BitBtn2's command
//   BitBtn2        compile the pasted source (hidden)           BitBtn2Click: writes the file, then
//                                                               BitBtn1's command
//   Memo1          the compile log (outside the window)         -
//   GroupBox1      "Язык", holding ComboBox1                    -
//   ComboBox1      the interface language list                  ComboBox1Change
//   GroupBox2      "Логирование", behind the two check boxes    -
//   CheckBox2      the show-log option                          CheckBox2Click: shows the report
//                                                               and copies the log into it
//   CheckBox1      the save-log option (logs.txt)               -
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // programFolder holds the compiler, the source copies, compile.dat and "compiled". showFrame,
    // when given, shows the window as soon as its frame (size, caption, look) is set, before its
    // controls are built.
    explicit TForm1(ProgramFolder programFolder = ProgramFolder::ofExecutable(),
                    QWidget* parent = nullptr, const std::function<void(QWidget&)>& showFrame = {});
    ~TForm1() override;

    const ProgramFolder& programFolder() const { return programFolder_; }

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void Button1Click();
    void CheckBox2Click();
    void ComboBox1Change();
    void Label4Click();
    void Label5Click();
    // Selects the source editor's lines firstLine to lastLine (1-based, as the compiler counts
    // the lines of the file written from it) and gives it the focus; lines past the end are not
    // there to select.
    void selectSourceLines(int firstLine, int lastLine);

signals:
    // Show the report window, not modal, and bring it to the front.
    void reportShowRequested();
    // Replace the report window's memo with this copy of the compile log; pastedSource is the
    // file written from the source editor that the log's compile compiled, or empty; sources
    // says what the files its messages name are to the user.
    void reportCopied(const QString& text, const QString& pastedSource,
                      const MessageSources& sources);
    // A language was chosen: the report window writes its texts of it (index into
    // kLanguageNames).
    void languageChosen(int language);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The compile preparation of the chosen file into the compile log, through the command's
    // session; a failure is thrown once the log it left is in. `pasted`: the file was written
    // from the source editor.
    CompileResult runCompile(CompileSession& session, Banner banner, bool pasted = false);
    // BitBtn1's command, for a file written from the source editor or a chosen one.
    void compileAndReport(bool pasted);
    // Takes a drag or drop of a file from a file manager, wherever on the window it comes;
    // true when it was one.
    bool takeFileDrag(QEvent* event);

    std::unique_ptr<Ui::Form1> ui;
    ProgramFolder programFolder_;
    // The file written from the source editor that the compile log's compile compiled, or empty;
    // it travels with each copy of the log to the report window.
    QString logPastedSource_;
    // What the file names in the compile log's messages stand for; travels with it likewise.
    MessageSources logSources_;
};

}  // namespace brassmill
