#pragma once

#include <QWidget>
#include <cstddef>
#include <memory>
#include <string>

#include "ui/message_sources.h"

namespace Ui {
class SourceView;
}

namespace brassmill {

// The source view: a read-only window that shows a file a compiler message is about, with line
// numbers, scrolled to the message's lines and marking them, and the message above with its
// explanation under it in the interface language. F8 and
// Shift+F8 ask for the log's next and previous message; Escape closes it. Closing only hides it.
class SourceView : public QWidget {
    Q_OBJECT
public:
    explicit SourceView(QWidget* parent = nullptr);
    ~SourceView() override;

    // Reads the place's file and shows it there, the window brought to the front. A file that
    // cannot be read leaves the window as it was and gives a message box owned by boxOwner
    // instead; false then.
    bool showPlace(const SourcePlace& place, QWidget* boxOwner);

    // The place shown last; empty before the first.
    const SourcePlace& place() const { return place_; }

    // Writes the view's texts in the language (index into kLanguageNames).
    void applyLanguage(std::size_t language);

signals:
    // F8 (1) or Shift+F8 (-1): the next or previous message of the log is wanted.
    void messageStepRequested(int direction);

private:
    void showCaption();
    void showExplanation();

    std::unique_ptr<Ui::SourceView> ui;
    SourcePlace place_;
    std::string shownBytes_;  // the file's bytes as the text shows them
    std::size_t language_ = 0;
    bool placed_ = false;
};

}  // namespace brassmill
