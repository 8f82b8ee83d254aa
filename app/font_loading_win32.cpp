#include "app/font_loading.h"

namespace brassmill {

// Windows keeps its fonts loaded for every program.
void loadFontConfiguration() {}

}  // namespace brassmill
