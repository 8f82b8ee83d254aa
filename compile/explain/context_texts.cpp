/*
 * Builds one finished sentence from a message kind, a language number and a few values.
 * contextText gets the three language versions from textsOf, picks one, and copies it character by
 * character while putting the values in place of the marks %1 to %9. The sentences are string
 * literals, so the views handed between the two functions stay valid without copying. Nothing is
 * kept between calls, so they may come in any order.
 */
#include "compile/explain/context_texts.h"

#include <array>
#include <vector>

namespace brassmill {
namespace {

using Texts = std::array<std::string_view, 3>;  // Russian, English, Ukrainian

// Each case lists Russian, English and Ukrainian in this order, because contextText picks by
// position. Adjacent literals with no comma between them join into one sentence, so a lost or
// added comma would shift the languages.
Texts textsOf(ContextText which) {
    switch (which) {
        case ContextText::LookedIn:
            return {"Компилятор искал `%1` в этих папках, в таком порядке:",
                    "The compiler looked for `%1` in these folders, in this order:",
                    "Компілятор шукав `%1` у цих теках, у такому порядку:"};
        case ContextText::PutFile:
            return {"Положите `%1` в `%2`: там компилятор ищет всегда.",
                    "Put `%1` into `%2`: the compiler always looks there.",
                    "Покладіть `%1` у `%2`: там компілятор шукає завжди."};
        case ContextText::FoundNear:
            return {
                "Найден `%1` в `%2`, его имя отличается от `%3`. Переименуйте файл или "
                "исправьте #include.",
                "Found `%1` in `%2`, whose name differs from `%3`. Rename the file or correct "
                "the #include.",
                "Знайдено `%1` у `%2`, його ім'я відрізняється від `%3`. Перейменуйте файл "
                "або виправте #include."};
        case ContextText::DeclaredAdd:
            return {"`%1` объявлен в `%2` (строка %3): добавьте `#include <%4>` в начало файла.",
                    "`%1` is declared in `%2` (line %3): add `#include <%4>` near the top of the "
                    "file.",
                    "`%1` оголошено в `%2` (рядок %3): додайте `#include <%4>` на початку файлу."};
        case ContextText::DeclaredIncluded:
            return {
                "`%1` объявлен в `%2` (строка %3), и этот файл уже подключён: проверьте "
                "условия #if вокруг объявления.",
                "`%1` is declared in `%2` (line %3), which this file already includes: check "
                "the #if lines around that declaration.",
                "`%1` оголошено в `%2` (рядок %3), і цей файл уже підключено: перевірте умови "
                "#if навколо оголошення."};
        case ContextText::DidYouMean:
            return {"Может быть, имелось в виду %1?", "Did you mean %1?",
                    "Можливо, малося на увазі %1?"};
        case ContextText::Or:
            // The blanks on both sides belong to the text, since it stands directly between two
            // names.
            return {" или ", " or ", " або "};
        case ContextText::DeclarationAt:
            return {"`%1` объявлен в `%2`, строка %3: `%4`",
                    "`%1` is declared in `%2`, line %3: `%4`",
                    "`%1` оголошено в `%2`, рядок %3: `%4`"};
        case ContextText::ArgumentIs:
            return {"Аргумент %1 в нём: `%2`.", "Argument %1 there is `%2`.",
                    "Аргумент %1 у ньому: `%2`."};
        case ContextText::CompareCall:
            return {"Сверьте с этим аргументы вызова.", "Compare the call's arguments with it.",
                    "Звірте з цим аргументи виклику."};
        case ContextText::MissingSemicolon:
            return {"Строка %1 не заканчивается на `;`: `%2`. Поставьте `;` в её конце.",
                    "Line %1 does not end with `;`: `%2`. Put `;` at its end.",
                    "Рядок %1 не закінчується на `;`: `%2`. Поставте `;` у його кінці."};
        case ContextText::Indentation:
            return {
                "Отступ строки %1 сделан %2, строки %3 — %4. Делайте отступы одинаково: "
                "только табуляцией или только пробелами.",
                "Line %1 is indented with %2, line %3 with %4. Indent both alike: with tabs "
                "only or with spaces only.",
                "Відступ рядка %1 зроблено %2, рядка %3 — %4. Робіть відступи однаково: лише "
                "табуляцією або лише пробілами."};
        case ContextText::MixedIndent:
            return {"Отступ строки %1 смешивает табуляцию и пробелы: оставьте что-то одно.",
                    "Line %1 is indented with both tabs and spaces: keep to one of them.",
                    "Відступ рядка %1 змішує табуляцію і пробіли: залиште щось одне."};
        case ContextText::WithTabs:
            // The word has the grammatical case that %2 and %4 of Indentation need in the Russian
            // and Ukrainian sentences.
            return {"табуляцией", "tabs", "табуляцією"};
        case ContextText::WithSpaces:
            return {"пробелами", "spaces", "пробілами"};
    }
    // Reached for a value that is none of the enumerators: all three views are empty, so
    // contextText returns an empty string.
    return {};
}

}  // namespace

std::string contextText(ContextText which, std::size_t language,
                        std::initializer_list<std::string_view> values) {
    const Texts texts = textsOf(which);
    // A language of 3 or more takes index 1, English, so the index stays inside the array.
    const std::string_view text = texts[language < texts.size() ? language : 1];
    // An initializer_list has no access by index, hence the vector; it copies the views, not their
    // characters.
    const std::vector<std::string_view> fills(values);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A '%' at the end of the text, or before anything but 1 to 9, is ordinary text and is
        // copied as it stands.
        const bool placeholder =
            c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9';
        // The marks count from 1 and the values from 0: %3 gives '3' - '1' = 2, the third value. A
        // mark with no value for it stays in the sentence.
        const std::size_t index = placeholder ? static_cast<std::size_t>(text[i + 1] - '1') : 0;
        if (placeholder && index < fills.size()) {
            // The value goes straight to the output and is not searched for marks, so a quoted
            // source line that holds "%1" comes out unchanged.
            out += fills[index];
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace brassmill
