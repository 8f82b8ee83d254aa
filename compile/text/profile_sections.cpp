#include "compile/text/profile_text.h"

#include <cstddef>
#include <utility>

#include "compile/text/profile_lines.h"

// Finding one section of a profile text: by its header lines alone for a few look-ups, by an
// index of every section after that, or kept from a text handed over in pieces.
namespace brassmill {

using namespace profile_lines;

ProfileSections::ProfileSections(std::string text, ProfileTextForm form)
    : text_(std::move(text)), form_(form) {}

namespace {

struct SectionLine {
    std::size_t begin = 0;  // where its line starts
    std::size_t end = 0;    // where its line ends (its line end, or the end of the text)
    std::string_view name;  // blanks trimmed
};

// The first section line that starts at or after `from`, which is where a line starts. A
// section line is the only kind that starts with '[' after its blanks, so only the lines that
// hold a '[' are looked at.
std::optional<SectionLine> nextSectionLine(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find('[', from); at != std::string_view::npos;
         at = text.find('[', at + 1)) {
        std::size_t begin = at;
        while (begin > from && isBlank(text[begin - 1])) {
            --begin;
        }
        if (begin > from && !isLineEnd(text[begin - 1])) {
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !isLineEnd(text[end])) {
            ++end;
        }
        const ParsedLine parsed = parseLine(text.substr(begin, end - begin));
        if (parsed.kind == LineKind::section) {
            return SectionLine{begin, end, parsed.name};
        }
        if (end == text.size()) {
            break;
        }
        at = end;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ProfileSections::Span> ProfileSections::scanFor(std::string_view trimmedName) const {
    const std::string_view text = text_;
    for (auto line = nextSectionLine(text, 0); line; line = nextSectionLine(text, line->end)) {
        if (sameName(line->name, trimmedName, form_)) {
            const auto next = nextSectionLine(text, line->end);
            return Span{line->begin, next ? next->begin : text.size()};
        }
    }
    return std::nullopt;
}

ProfileSectionKeeper::ProfileSectionKeeper(std::string section, ProfileTextForm form)
    : section_(std::move(section)), form_(form) {}

bool ProfileSectionKeeper::add(std::string_view piece) {
    if (state_ == State::Done) {
        return false;
    }
    const std::size_t lastEnd = piece.find_last_of("\r\n");
    if (lastEnd == std::string_view::npos) {
        unfinished_.append(piece);
        return true;
    }
    // Whole lines only: the line the last piece left unfinished, then the piece's own, in place.
    std::size_t whole = 0;
    if (!unfinished_.empty()) {
        whole = piece.find_first_of("\r\n") + 1;
        unfinished_.append(piece.substr(0, whole));
        keepFrom(unfinished_);
        unfinished_.clear();
    }
    if (state_ != State::Done) {
        keepFrom(piece.substr(whole, lastEnd + 1 - whole));
    }
    unfinished_.assign(piece.substr(lastEnd + 1));
    return state_ != State::Done;
}

std::string ProfileSectionKeeper::take() {
    if (state_ != State::Done) {
        keepFrom(unfinished_);
    }
    unfinished_.clear();
    return std::move(kept_);
}

void ProfileSectionKeeper::keepFrom(std::string_view lines) {
    if (breaksLine(section_)) {
        state_ = State::Done;
        return;
    }
    std::size_t keepingFrom = 0;
    for (auto line = nextSectionLine(lines, 0); line; line = nextSectionLine(lines, line->end)) {
        if (state_ == State::Keeping) {
            kept_.append(lines.substr(keepingFrom, line->begin - keepingFrom));
            state_ = State::Done;
            return;
        }
        if (sameName(line->name, trimBlanks(section_), form_)) {
            state_ = State::Keeping;
            keepingFrom = line->begin;
        }
    }
    if (state_ == State::Keeping) {
        kept_.append(lines.substr(keepingFrom));
    }
}

void ProfileSections::findEverySection() const {
    Found& found = *found_;
    found.sections.clear();
    LineSplitter splitter(text_);
    Line line;
    std::optional<Span>* open = nullptr;
    while (splitter.next(line)) {
        const ParsedLine parsed =
            parseLine(std::string_view(text_).substr(line.begin, line.end - line.begin));
        if (parsed.kind != LineKind::section) {
            continue;
        }
        if (open != nullptr) {
            (*open)->end = line.begin;
            open = nullptr;
        }
        const auto [at, added] =
            found.sections.try_emplace(nameKey(parsed.name, form_), Span{line.begin, text_.size()});
        if (added) {
            open = &at->second;
        }
    }
    found.everySection = true;
}

std::optional<ProfileSections::Span> ProfileSections::sectionNamed(
    std::string_view trimmedName) const {
    // Past this many names, finding every section at once costs less than looking again.
    constexpr std::size_t kNamesLookedForAlone = 4;
    Found& found = *found_;
    const std::lock_guard<std::mutex> lock(found.mutex);
    std::u32string key = nameKey(trimmedName, form_);
    if (!found.everySection) {
        if (const auto known = found.sections.find(key); known != found.sections.end()) {
            return known->second;
        }
        if (found.namesLookedFor < kNamesLookedForAlone) {
            ++found.namesLookedFor;
            const std::optional<Span> span = scanFor(trimmedName);
            found.sections.emplace(std::move(key), span);
            return span;
        }
        findEverySection();
    }
    const auto known = found.sections.find(key);
    return known == found.sections.end() ? std::nullopt : known->second;
}

std::optional<std::string> ProfileSections::value(std::string_view section,
                                                  std::string_view key) const {
    if (breaksLine(section)) {
        return std::nullopt;
    }
    const std::optional<Span> span = sectionNamed(trimBlanks(section));
    if (!span) {
        return std::nullopt;
    }
    // The section alone holds what the whole text would give.
    return profileValue(std::string_view(text_).substr(span->begin, span->end - span->begin),
                        section, key, form_);
}

}  // namespace brassmill
