#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "compile/explain/compiler_message.h"

// What each message of the compiler means, in the interface's languages, for a plugin author
// who meets it for the first time. The texts live in message_explanations.txt.
namespace brassmill {

// The languages, in the order of the interface's language list.
inline constexpr std::size_t kRussian = 0;
inline constexpr std::size_t kEnglish = 1;
inline constexpr std::size_t kUkrainian = 2;
inline constexpr std::size_t kExplanationLanguages = 3;

// One message of the compiler and its explanation in each language (UTF-8; empty where the
// text gives none).
struct MessageExplanation {
    int number = 0;
    MessageKind kind = MessageKind::Error;
    std::string_view text;  // as the compiler prints it, %s and %d where it puts values
    std::array<std::string_view, kExplanationLanguages> explanations;
};

// The entries of a text in the form of message_explanations.txt, in its order; the views point
// into the text. Lines of no entry are passed over.
std::vector<MessageExplanation> readMessageExplanations(std::string_view text);

// The entries built into the program, read once.
const std::vector<MessageExplanation>& messageExplanations();

// The built-in entry of the message number; nullptr when there is none.
const MessageExplanation* messageExplanation(int number);

}  // namespace brassmill
