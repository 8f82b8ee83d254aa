#pragma once

#include <cstddef>
#include <functional>

// The language a console program of ours explains in, from its environment.
namespace brassmill {

// An environment variable's value; nullptr when it is not set.
using EnvironmentVariable = std::function<const char*(const char* name)>;

// The language (kRussian, kEnglish, kUkrainian) as gettext picks a message catalogue: LANGUAGE, a
// list of languages separated by colons, first, its first entry that we have deciding; then the
// first set of LC_ALL, LC_MESSAGES and LANG. An empty variable counts as not set; a locale of
// "C" or "POSIX" asks for untranslated texts (English) and makes LANGUAGE count for nothing.
// "ru..." is Russian, "uk..." Ukrainian, anything else English.
std::size_t explanationLanguage(const EnvironmentVariable& variable);

// The same for this process's own environment.
std::size_t explanationLanguageOfProcess();

}  // namespace brassmill
