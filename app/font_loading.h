#pragma once

namespace brassmill {

// Loads the system's font configuration, which Qt otherwise loads when the first text is laid
// out; safe on any thread, and a no-op where the system keeps its fonts loaded for every program.
void loadFontConfiguration();

}  // namespace brassmill
