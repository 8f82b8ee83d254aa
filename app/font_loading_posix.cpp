#include <fontconfig/fontconfig.h>

#include "app/font_loading.h"

namespace brassmill {

// Qt reads fonts through fontconfig, whose first call parses every configuration file and font
// cache; fontconfig is thread-safe, and Qt's own first call then finds it done.
void loadFontConfiguration() {
    FcInit();
}

}  // namespace brassmill
