#pragma once

// What the driver tests share: the log's fixed texts, a run's outcome, and the compile time
// shown as 0.
#include <string>

namespace brassmill::test {

inline const std::string kLongTitle(
    "********************************************AMXXPC compile.exe"
    "***************************************************");
inline const std::string kLongAuthors(
    "********************************************by the AMX Mod X Dev Team"
    "********************************************");
inline const std::string kHeaderRule(46, '_');
inline const std::string kCompileTimeLabel = "Время компиляции: ";
// "Название плагина: " and "Время компиляции: " in Windows-1251, as logs.txt holds them.
inline const std::string kPluginNameLabelBytes =
    "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5 \xEF\xEB\xE0\xE3\xE8\xED\xE0: ";
inline const std::string kCompileTimeLabelBytes =
    "\xC2\xF0\xE5\xEC\xFF \xEA\xEE\xEC\xEF\xE8\xEB\xFF\xF6\xE8\xE8: ";

// A stand-in compile takes well under a second, but on a loaded machine (and under Wine, where a
// program's start alone can take half a second) the compile time may show a few.
inline constexpr int kMostSecondsOfAStandInCompile = 4;

// How a driver run ended: its exit status and what it wrote to its standard streams.
struct DriverRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The text with every compile time of a stand-in compile shown as 0: it may take up to
// kMostSecondsOfAStandInCompile, but never more, nor less than 0. The text is Windows-1251 or
// UTF-8.
inline std::string withStandInCompileTimesAsZero(std::string text) {
    for (const std::string& label : {kCompileTimeLabelBytes, kCompileTimeLabel}) {
        for (auto at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
            const auto digits = at + label.size();
            const std::string seconds = text.substr(digits, text.find(" sec\r\n", digits) - digits);
            for (int allowed = 1; allowed <= kMostSecondsOfAStandInCompile; ++allowed) {
                if (seconds == std::to_string(allowed)) {
                    text.replace(digits, seconds.size(), "0");
                }
            }
        }
    }
    return text;
}

}  // namespace brassmill::test
