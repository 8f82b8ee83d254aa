#include "compile/explain/explain_language.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "compile/explain/message_explanations.h"

namespace brassmill {
namespace {

// The language a locale or LANGUAGE entry names ("ru", "ru_RU.UTF-8", "uk_UA@euro"), when it is
// one we have.
std::optional<std::size_t> languageNamed(std::string_view name) {
    const std::string_view code = name.substr(0, name.find_first_of("_.@"));
    if (code == "ru") {
        return kRussian;
    }
    if (code == "uk") {
        return kUkrainian;
    }
    if (code == "en") {
        return kEnglish;
    }
    return std::nullopt;
}

std::string_view valueOf(const EnvironmentVariable& variable, const char* name) {
    const char* value = variable(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

std::size_t explanationLanguage(const EnvironmentVariable& variable) {
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = valueOf(variable, name);
        if (!locale.empty()) {
            break;
        }
    }
    const std::string_view base = locale.substr(0, locale.find('.'));
    if (base == "C" || base == "POSIX") {
        return kEnglish;
    }
    std::string_view list = valueOf(variable, "LANGUAGE");
    if (!list.empty()) {
        // Entries of languages we have no texts in are passed over, as gettext passes over
        // languages it has no catalogue of; when none is left, the texts stay untranslated.
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            if (const auto language = languageNamed(list.substr(0, colon))) {
                return *language;
            }
            list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        }
        return kEnglish;
    }
    return languageNamed(locale).value_or(kEnglish);
}

std::size_t explanationLanguageOfProcess() {
    return explanationLanguage([](const char* name) { return std::getenv(name); });
}

}  // namespace brassmill
