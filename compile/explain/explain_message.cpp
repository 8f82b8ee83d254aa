/*
 * Looks a compiler message up by its number in the built-in table and joins the table's text with
 * what the caller's context callback returns. The log form parses line by line and sends each
 * message it recognises through the single-message form, so both give the same words. Neither
 * keeps anything between calls.
 */
#include "compile/explain/explain_message.h"

#include <string_view>

#include "compile/explain/message_explanations.h"

namespace brassmill {

std::string explainMessage(const CompilerMessageLine& message, std::size_t language,
                           const ContextExplainer& context) {
    const MessageExplanation* entry = messageExplanation(message.number);
    // An index past the language list is answered like an unknown number, which keeps the array
    // access below in bounds.
    if (entry == nullptr || language >= kExplanationLanguages) {
        return {};
    }
    std::string explanation(entry->explanations[language]);
    if (context) {
        // A text other than the compiler's usual one gives no values rather than wrong ones.
        const std::vector<std::string> arguments =
            messageArguments(entry->text, message.text).value_or(std::vector<std::string>{});
        const std::string added =
            context(message.number, arguments, message.file, message.firstLine, language);
        if (!added.empty()) {
            // No line end goes before the addition when the entry has no text in this language, so
            // the result never starts with a blank line.
            explanation += (explanation.empty() ? "" : "\n") + added;
        }
    }
    return explanation;
}

std::string explainLogMessages(const LogLines& lines, std::size_t language,
                               const ContextExplainer& context) {
    std::string explained;
    lines.forEach([&](std::string_view line) {
        const auto message = parseCompilerMessage(line);
        if (!message) {
            return true;
        }
        const std::string explanation = explainMessage(*message, language, context);
        if (explanation.empty()) {
            return true;
        }
        explained.append(line).append("\n");
        std::string_view rest = explanation;
        // "a\nb" becomes "  a\n  b\n"; a last piece without a line end takes the whole rest off,
        // which ends the loop.
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            explained.append("  ").append(rest.substr(0, end)).append("\n");
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        return true;
    });
    return explained;
}

}  // namespace brassmill
