/*
 * Builds the two windows, joins them by signals and publishes them through two global pointers,
 * which are set last, once building and wiring have succeeded.
 */
#include "ui/program_windows.h"

#include <stdexcept>

namespace brassmill {

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;

ProgramWindows::ProgramWindows(ProgramFolder programFolder,
                               const std::function<void(QWidget&)>& showMain) {
    // Tested before anything is built: the destructor does not run after a throw here, so the
    // living windows' pointers stay set.
    if (Form1 != nullptr || Form2 != nullptr) {
        throw std::logic_error("the program's windows exist already");
    }
    main_ = std::make_unique<TForm1>(std::move(programFolder), nullptr, showMain);
    report_ = std::make_unique<TForm2>();
    QObject::connect(main_.get(), &TForm1::reportShowRequested, report_.get(), &TForm2::showReport);
    QObject::connect(main_.get(), &TForm1::reportCopied, report_.get(), &TForm2::setMemoText);
    QObject::connect(main_.get(), &TForm1::languageChosen, report_.get(), &TForm2::applyLanguage);
    // The main window is the context object, so the connection ends with it; qtTexts_, declared
    // before main_, is destroyed later.
    QObject::connect(main_.get(), &TForm1::languageChosen, main_.get(),
                     [this](int language) { qtTexts_.use(static_cast<std::size_t>(language)); });
    QObject::connect(report_.get(), &TForm2::sourceLinesChosen, main_.get(),
                     &TForm1::selectSourceLines);
    Form1 = main_.get();
    Form2 = report_.get();
}

ProgramWindows::~ProgramWindows() {
    Form2 = nullptr;
    Form1 = nullptr;
}

}  // namespace brassmill
