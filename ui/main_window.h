#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "compile/compile_commands.h"
#include "compile/system_services.h"
#include "ui/languages.h"

namespace Ui {
class Form1;
}

namespace brassmill {

// The main window: choose a source file or paste source, pick the language and the logging
// options, and compile. Its hidden Memo1 holds the compile log.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // programFolder holds the compiler, the source copies, compile.dat and "compiled"; it ends
    // with the path delimiter.
    explicit TForm1(std::string programFolder = programFolderOfExecutable(),
                    QWidget* parent = nullptr);
    ~TForm1() override;

    const std::string& programFolder() const { return programFolder_; }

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

private:
    // The compile preparation into the compile log.
    CompilePreparation runCompile(Banner banner);
    void setCaption(CaptionTarget target, const QString& text);

    std::unique_ptr<Ui::Form1> ui;
    std::string programFolder_;
};

// The one main window, set at start-up before the report window.
extern TForm1* Form1;

}  // namespace brassmill
