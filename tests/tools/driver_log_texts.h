#pragma once

// Fixed texts of the compile log that the driver tests look for.
#include <string>

namespace brassmill::test {

inline const std::string kLongTitle(
    "********************************************AMXXPC compile.exe"
    "***************************************************");
inline const std::string kHeaderRule(46, '_');
// "Название плагина: " and "Время компиляции: " in Windows-1251, as logs.txt holds them.
inline const std::string kPluginNameLabelBytes =
    "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5 \xEF\xEB\xE0\xE3\xE8\xED\xE0: ";
inline const std::string kCompileTimeLabelBytes =
    "\xC2\xF0\xE5\xEC\xFF \xEA\xEE\xEC\xEF\xE8\xEB\xFF\xF6\xE8\xE8: ";

}  // namespace brassmill::test
