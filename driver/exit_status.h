#pragma once

// The driver's exit statuses, which a script can act on.
namespace brassmill {

// Compiled now, or already compiled (or the text asked for was printed).
inline constexpr int kPluginReady = 0;
// What the window program would show in its error box, or another error told on standard error.
inline constexpr int kUserError = 1;
// A wrong command line.
inline constexpr int kUsageError = 2;
// The compile ran and gave no plugin that can be trusted.
inline constexpr int kNoPluginWritten = 3;

}  // namespace brassmill
