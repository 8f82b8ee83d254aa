/*
 * Keeps the interface texts in Russian, English and Ukrainian, writes them to the windows, and
 * switches Qt's own texts along. A language is an index into kLanguageNames throughout:
 * languageNamed finds it from the list's text, and the other functions pick a column with at(),
 * which throws std::out_of_range above 2. applyLanguage and windowCaption read the same caption
 * table, while QtTextsLanguage has at most one translator installed at a time.
 */
#include "ui/languages.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTranslator>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "ui/window_look.h"

// Qt's catalogues live in this static library; a program that links it must register them.
static void registerQtCatalogues() {
    // The macro declares a function of the global namespace, so this stays outside brassmill.
    Q_INIT_RESOURCE(qt_translations);
}

namespace brassmill {
namespace {

// Qt's catalogue for each language of kLanguageNames; English is Qt's own.
constexpr std::array<const char*, kLanguageNames.size()> kQtCatalogues = {
    ":/translations/qtbase_ru.qm", nullptr, ":/translations/qtbase_uk.qm"};

}  // namespace

// Both windows share the table, so a control name counts only together with its window: Label1
// stands here for each of them. windowCaption needs a row with an empty name for each
// LanguageWindow. The count in the type must follow the rows: too many do not compile, too few
// leave empty rows with a null property.
const std::array<CaptionText, 13> kCaptionTexts = {{
    {LanguageWindow::Main,
     "Label1",
     "text",
     {"Загрузить *.sma", "Upload *.sma", "Завантажити *.sma"}},
    {LanguageWindow::Main,
     "",
     "windowTitle",
     {"Brassmill 1.0 - Модифицированный компилятор плагинов Amxx",
      "Brassmill 1.0 - The modified compiler plug- ins Amxx",
      "Brassmill 1.0 - Модифікований компілятор плагінів Amxx"}},
    {LanguageWindow::Report,
     "",
     "windowTitle",
     {"Brassmill 1.0 - Отчет о компиляции", "Brassmill 1.0 - The compilation report on the",
      "Brassmill 1.0 - Звіт про компіляції"}},
    {LanguageWindow::Report,
     "Label1",
     "text",
     {"Отчет о компиляции плагина", "The compilation report on the plugins",
      "Brassmill 1.0 - Звіт про компіляції плагіна"}},
    {LanguageWindow::Main, "BitBtn1", "text", {"Компилировать", "Compile", "Компілювати"}},
    {LanguageWindow::Main, "BitBtn2", "text", {"Компилировать", "Compile", "Компілювати"}},
    {LanguageWindow::Main, "BitBtn3", "text", {"Компилировать", "Compile", "Компілювати"}},
    {LanguageWindow::Main, "BitBtn4", "text", {"Компилировать", "Compile", "Компілювати"}},
    {LanguageWindow::Main,
     "Label2",
     "text",
     {"Если хотите, можете вставить исходный код в редактор, раположенный ниже:",
      "If you want, you can paste the source code in the editor, stands below:",
      "Якщо хочете, можете вставити вихідний код редактор, розташований нижче:"}},
    {LanguageWindow::Main, "Label3", "text", {"Имя плагина", "Name plugins", "Назва плагіна"}},
    {LanguageWindow::Main,
     "CheckBox2",
     "text",
     {"Показать лог,после компиляции?", "Show log,after compilation?",
      "Показати лог,після компіляції?"}},
    {LanguageWindow::Main, "GroupBox1", "title", {"Язык", "Language", "Мова"}},
    {LanguageWindow::Main, "GroupBox2", "title", {"Логирование", "Logging", "Логування"}},
}};

namespace {

// In the order of SourceViewText; each in the languages of kLanguageNames.
const std::array<std::array<std::string_view, kLanguageNames.size()>, 4> kSourceViewTexts = {{
    {"%1, строка %2", "%1, line %2", "%1, рядок %2"},
    {"F8 — следующее сообщение, Shift+F8 — предыдущее",
     "F8: next message, Shift+F8: previous message",
     "F8 — наступне повідомлення, Shift+F8 — попереднє"},
    {"Не удается прочитать файл \"%1\".", "Cannot read file \"%1\".",
     "Не вдається прочитати файл \"%1\"."},
    {"Файл не найден.", "The file does not exist.", "Файл не знайдено."},
}};

}  // namespace

// The placeholders %1 and %2 come back unfilled, for the caller to replace.
QString sourceViewText(SourceViewText which, std::size_t language) {
    return QString::fromUtf8(kSourceViewTexts.at(static_cast<std::size_t>(which)).at(language));
}

// Needs no widget, so a caption can be set before the window's controls exist.
QString windowCaption(LanguageWindow which, std::size_t language) {
    for (const CaptionText& caption : kCaptionTexts) {
        if (caption.window == which && caption.control.empty()) {
            return QString::fromUtf8(caption.texts.at(language));
        }
    }
    throw std::logic_error("no caption for the window");
}

// "Английский" gives 1, while "English" or a partly typed name gives nothing.
std::optional<std::size_t> languageNamed(const QString& text) {
    for (std::size_t i = 0; i < kLanguageNames.size(); ++i) {
        if (text == QString::fromUtf8(kLanguageNames[i])) {
            return i;
        }
    }
    return std::nullopt;
}

// Rows are written one by one, so a throw part way leaves the earlier ones in the new language.
void applyLanguage(QWidget& window, LanguageWindow which, std::size_t language) {
    for (const CaptionText& caption : kCaptionTexts) {
        if (caption.window != which) {
            continue;
        }
        // Only direct children are searched: a control moved into a container widget is no longer
        // found.
        QWidget* control = caption.control.empty()
                               ? &window
                               : window.findChild<QWidget*>(QString::fromUtf8(caption.control),
                                                            Qt::FindDirectChildrenOnly);
        if (control == nullptr) {
            // A layout that lost a control must not lose its text silently.
            throw std::logic_error("no control " + std::string(caption.control));
        }
        const QString text = QString::fromUtf8(caption.texts.at(language));
        // Labels go through setLabelText, which also fits their size. For the rest, setProperty
        // returns false when the class does not declare the property, which exposes a wrong name
        // in the table.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            setLabelText(*label, text);
        } else if (!control->setProperty(caption.property, text)) {
            throw std::logic_error("no property " + std::string(caption.property));
        }
    }
}

QtTextsLanguage::QtTextsLanguage(std::size_t language) {
    // The static's initializer runs once per process, before the first load needs the resources.
    static const bool registered = (registerQtCatalogues(), true);
    (void)registered;
    use(language);
}

// The application does not own the translator, so it is taken off before the member frees it.
QtTextsLanguage::~QtTextsLanguage() {
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
    }
}

void QtTextsLanguage::use(std::size_t language) {
    // The old catalogue goes first, so after a throw, as for English, Qt's texts are its own.
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    if (const char* catalogue = kQtCatalogues.at(language)) {
        auto translator = std::make_unique<QTranslator>();
        // The catalogues are built in: one that does not load is a broken build.
        if (!translator->load(QString::fromLatin1(catalogue))) {
            throw std::logic_error(std::string("cannot load ") + catalogue);
        }
        QCoreApplication::installTranslator(translator.get());
        translator_ = std::move(translator);
    }
}

}  // namespace brassmill
