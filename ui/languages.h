#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

class QTranslator;
class QWidget;

// The interface languages: the texts that the language list rewrites in both windows.
namespace brassmill {

// Russian, English, Ukrainian: the list's items in this order, always written in Russian; UTF-8.
inline constexpr std::array<std::string_view, 3> kLanguageNames = {"Русский", "Английский",
                                                                   "Украинский"};

enum class LanguageWindow { Main, Report };

// One text the language list rewrites: which control of which window, the Qt property that
// holds the text, and the text in each language of kLanguageNames; UTF-8.
struct CaptionText {
    LanguageWindow window;
    std::string_view control;  // the control's name; empty for the window's own caption
    const char* property;      // "text", "title" or "windowTitle"
    std::array<std::string_view, kLanguageNames.size()> texts;
};

// The thirteen texts, in the order they are written.
extern const std::array<CaptionText, 13> kCaptionTexts;

// The caption of the window in the language.
QString windowCaption(LanguageWindow which, std::size_t language);

// The language whose name the text is, whole and exactly (letter case, blanks and all).
std::optional<std::size_t> languageNamed(const QString& text);

// Writes the language's texts of one window; a label takes the size of its new text.
void applyLanguage(QWidget& window, LanguageWindow which, std::size_t language);

// Qt's own texts in an interface language: the browse dialog's buttons and labels where Qt draws
// the dialog, the message boxes' buttons. Set on the application while this lives; the design's
// texts are left to applyLanguage.
class QtTextsLanguage {
public:
    explicit QtTextsLanguage(std::size_t language);
    ~QtTextsLanguage();
    QtTextsLanguage(const QtTextsLanguage&) = delete;
    QtTextsLanguage& operator=(const QtTextsLanguage&) = delete;

    void use(std::size_t language);

private:
    std::unique_ptr<QTranslator> translator_;  // none for English, Qt's own language
};

// The texts of the source view, a window of ours beside the design's two; kept apart from the
// thirteen, which are the design's.
enum class SourceViewText {
    Caption,     // %1: the file's path, %2: the line
    Hint,        // the keys that step through the log's messages
    CannotRead,  // %1: the file's path
    NotFound,    // the reason when no file stands at the path
};

QString sourceViewText(SourceViewText which, std::size_t language);

}  // namespace brassmill
