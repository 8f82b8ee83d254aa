#pragma once

// How the main window first appears: the show-window value that whoever started the program put
// in its start-up information (a shortcut set to "Maximized", for instance).
namespace brassmill {

inline constexpr int kShowMaximized = 3;    // SW_SHOWMAXIMIZED
inline constexpr int kShowMinNoActive = 7;  // SW_SHOWMINNOACTIVE
inline constexpr int kShowDefault = 10;     // SW_SHOWDEFAULT

enum class StartupWindowState { Normal, Maximized, Minimized };

// The start-up show state, read from the platform once; kShowDefault where there is none.
int startupShowState();

// Maximised for kShowMaximized, minimised for kShowMinNoActive, normal for anything else.
StartupWindowState startupWindowState(int showState);

}  // namespace brassmill
