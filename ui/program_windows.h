#pragma once

#include <functional>
#include <memory>
#include <string>

#include "compile/files/program_folder.h"
#include "ui/languages.h"
#include "ui/main_window.h"
#include "ui/report_window.h"

namespace brassmill {

// Both windows of the program, built in start-up order (the main window, then the report
// window) and wired together: the main window's requests reach the report window, and a double
// click on a message about pasted source reaches the source editor; Qt's own texts follow the
// language list. While it lives, Form1 and Form2 name the two windows; only one may live at a
// time.
class ProgramWindows {
public:
    // programFolder holds the compiler, the source copies, compile.dat and "compiled".
    // showMain, when given, shows the main window as soon as its frame is set (see TForm1).
    explicit ProgramWindows(ProgramFolder programFolder = ProgramFolder::ofExecutable(),
                            const std::function<void(QWidget&)>& showMain = {});
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TForm1& main() { return *main_; }
    TForm2& report() { return *report_; }

private:
    QtTextsLanguage qtTexts_{0};  // the windows start in the first language
    std::unique_ptr<TForm1> main_;
    std::unique_ptr<TForm2> report_;
};

// The program-wide names of the two windows, set and cleared by ProgramWindows only.
// Kept as the design's names for its windows; code reaches them through ProgramWindows.
extern TForm1* Form1;
extern TForm2* Form2;

}  // namespace brassmill
