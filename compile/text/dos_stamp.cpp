#include "compile/text/dos_stamp.h"

namespace brassmill {

std::int32_t packDosStamp(const LocalTime& time) {
    // Seven bits of year from 1980; a time with a field out of its range cannot be packed.
    if (time.year < 1980 || time.year > 2107 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > 31 || time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 ||
        time.second < 0 || time.second > 60) {
        return -1;
    }
    const int second = time.second > 59 ? 59 : time.second;
    const std::uint32_t date = static_cast<std::uint32_t>(time.year - 1980) << 9 |
                               static_cast<std::uint32_t>(time.month) << 5 |
                               static_cast<std::uint32_t>(time.day);
    const std::uint32_t clock = static_cast<std::uint32_t>(time.hour) << 11 |
                                static_cast<std::uint32_t>(time.minute) << 5 |
                                static_cast<std::uint32_t>(second / 2);
    // The date's top bit becomes the sign: stamps from 2044 on are negative.
    return static_cast<std::int32_t>(date << 16 | clock);
}

}  // namespace brassmill
