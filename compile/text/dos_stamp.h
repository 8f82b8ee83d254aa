#pragma once

#include <cstdint>

namespace brassmill {

// A calendar time in local time, as the file services read it.
struct LocalTime {
    int year;    // e.g. 2010
    int month;   // 1..12
    int day;     // 1..31
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..59 (60 on a leap second reads as 59)
};

// The file-modification stamp: MS-DOS date in the high 16 bits, MS-DOS time in the low 16 bits,
// read as a signed 32-bit integer (so 2044 and later are negative); -1 outside 1980..2107.
std::int32_t packDosStamp(const LocalTime& time);

}  // namespace brassmill
