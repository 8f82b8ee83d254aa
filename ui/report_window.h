#pragma once

#include <QWidget>
#include <memory>

#include "ui/message_sources.h"

class QHelpEvent;

namespace Ui {
class Form2;
}

namespace brassmill {

class MemoFiller;
class SourceView;

// The report window: shows a copy of the compile log. Closing it only hides it.
//
// Its controls keep the design's names (ui/report_window.ui lays them out):
//
//   control   what it is                          handler
//   Image1    the banner across the top           -
//   Label1    the heading, "Отчет о компиляции плагина:" -
//   Memo1     the copy of the compile log         - (a double click on a message: eventFilter;
//                                                   the pointer resting on one: its explanation)
//   BitBtn1   the close button                    BitBtn1Click: hides the window
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Shows the window, not modal, and brings it to the front. The first showing centres it on
    // the virtual desktop; later ones leave it where it was.
    void showReport();
    // Replaces the memo's whole text, shown or hidden. pastedSource is the file that the log's
    // compile made from the source editor, or empty: the compiler's messages about it lead back
    // to the source editor's lines. Other messages lead to the source view, to the files that
    // sources says they name. A long log goes in a slice at a time after this returns, while the
    // windows go on painting and taking input.
    void setMemoText(const QString& text, const QString& pastedSource = QString(),
                     const MessageSources& sources = MessageSources());
    // True while a long log is still going into the memo.
    bool memoFilling() const;

public slots:
    void BitBtn1Click();
    // Writes the report window's texts of the language (index into kLanguageNames).
    void applyLanguage(int language);

signals:
    // A double click on an error or warning about the pasted source: its 1-based source lines
    // (the same line twice for a one-line message).
    void sourceLinesChosen(int firstLine, int lastLine);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A double click or Enter on the memo line: a message about the pasted source emits
    // sourceLinesChosen, any other message with a line opens its file in the source view. False
    // when the line leads nowhere.
    bool chooseMessage(int logLine);
    // Shows the message on the memo line in the source view, the box owned by boxOwner when its
    // file cannot be read. False when the line leads nowhere; true when it did (box or view).
    bool showInSourceView(int logLine, QWidget* boxOwner);
    // The next (1) or previous (-1) message of the memo that leads somewhere, from the one the
    // view shows, into the view; the memo's cursor goes to it.
    void stepMessage(int direction);
    // The explanation of the message under the pointer as a tool tip; none off a message.
    void showExplanationTip(const QHelpEvent& help);
    SourceView& sourceView();

    std::unique_ptr<Ui::Form2> ui;
    MemoFiller* memoFiller_ = nullptr;  // the memo's
    bool placed_ = false;
    QString pastedSource_;
    MessageSources sources_;
    // Built at the first message opened, so a user who never opens one has no extra window.
    std::unique_ptr<SourceView> sourceView_;
    int viewedLogLine_ = -1;  // the memo line of the message the view is at; -1: none yet
    int language_ = 0;
};

}  // namespace brassmill
