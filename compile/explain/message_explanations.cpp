/*
 * Parses the built-in explanation text into entries and finds one by its message number. A line
 * with number, kind and text opens an entry, and the language lines after it fill that entry. The
 * first lookup parses and sorts the whole table, which then stays for the rest of the run, and
 * every lookup is a binary search in it. Entries hold views, so the text they were read from must
 * outlive them.
 */
#include "compile/explain/message_explanations.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace brassmill {

// message_explanations.txt, built in by cmake/embed_text.cmake.
extern const std::string_view kMessageExplanationsText;

namespace {

// The text's next line, without its line end (LF, or CR LF where a checkout made it so).
std::string_view takeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The end of the text needs its own case: npos + 1 wraps to 0, which would take nothing off
    // and keep the loop in readMessageExplanations running for ever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// "NNN<TAB>KIND<TAB>TEXT": the start of an entry.
bool readEntryLine(std::string_view line, MessageExplanation& entry) {
    // The length is tested first, since the looks at the tab and the three digits rely on it.
    if (line.size() < 4 || line[3] != '\t' ||
        !std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const std::string_view rest = line.substr(4);
    const std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) {
        return false;
    }
    const std::string_view kind = rest.substr(0, tab);
    static constexpr std::array<std::pair<std::string_view, MessageKind>, 3> kKinds = {{
        {"error", MessageKind::Error},
        {"fatal error", MessageKind::FatalError},
        {"warning", MessageKind::Warning},
    }};
    const auto known = std::find_if(kKinds.begin(), kKinds.end(),
                                    [&](const auto& named) { return named.first == kind; });
    if (known == kKinds.end()) {
        return false;
    }
    // The entry is written only after the whole line has proved good, so a false result leaves it
    // untouched.
    entry = MessageExplanation{};
    // "017" gives 0 * 100 + 1 * 10 + 7 = 17; three digits keep the number within 0 to 999.
    entry.number = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    entry.kind = known->second;
    // Only the first tab after the number's ends the kind; later ones stay in the text.
    entry.text = rest.substr(tab + 1);
    return true;
}

// "ru<TAB>...", "en<TAB>...", "uk<TAB>...": which language a line explains in, if any.
std::optional<std::size_t> languageOfLine(std::string_view line) {
    // A code's position here is the language's index, so the order must match kRussian, kEnglish
    // and kUkrainian. The tab belongs to the code, so a line that merely begins with "en" is not
    // taken for English.
    static constexpr std::array<std::string_view, kExplanationLanguages> kCodes = {"ru\t", "en\t",
                                                                                   "uk\t"};
    for (std::size_t language = 0; language < kCodes.size(); ++language) {
        if (line.starts_with(kCodes[language])) {
            return language;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<MessageExplanation> readMessageExplanations(std::string_view text) {
    std::vector<MessageExplanation> entries;
    // Starting as false also keeps back() from being called while there are no entries.
    bool inEntry = false;
    while (!text.empty()) {
        const std::string_view line = takeLine(text);
        MessageExplanation entry;
        if (readEntryLine(line, entry)) {
            entries.push_back(entry);
            inEntry = true;
        } else if (const auto language = languageOfLine(line); language && inEntry) {
            // Each code with its tab is three bytes long, hence the 3. A second line in the same
            // language replaces the first.
            entries.back().explanations[*language] = line.substr(3);
        } else if (!line.empty() && !line.starts_with('#')) {
            inEntry = false;  // a line of no kind ends the entry, so nothing strays into it
        }
    }
    return entries;
}

const std::vector<MessageExplanation>& messageExplanations() {
    static const std::vector<MessageExplanation> entries = [] {
        std::vector<MessageExplanation> read = readMessageExplanations(kMessageExplanationsText);
        // The binary search in messageExplanation needs this order. Being stable, the sort leaves
        // entries with the same number in the text's order, so the first of them is the one found.
        std::stable_sort(read.begin(), read.end(),
                         [](const auto& a, const auto& b) { return a.number < b.number; });
        return read;
    }();
    return entries;
}

const MessageExplanation* messageExplanation(int number) {
    const auto& entries = messageExplanations();
    const auto found = std::lower_bound(
        entries.begin(), entries.end(), number,
        [](const MessageExplanation& entry, int wanted) { return entry.number < wanted; });
    // The search stops at the first number not below the wanted one, which may be larger: with
    // entries 10 and 17, asking for 12 lands on 17. The pointer stays good because the table never
    // changes once built.
    return found != entries.end() && found->number == number ? &*found : nullptr;
}

}  // namespace brassmill
