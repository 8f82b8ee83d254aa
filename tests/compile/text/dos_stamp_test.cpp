/*
 * Checks the packing of a local time into the 32-bit MS-DOS date and time by single fields, by
 * edge values and by a round trip through unpack over the whole range of years. The year takes
 * seven bits counted from 1980, which gives 1980 to 2107. The stamp is signed, so valid ones from
 * 2044 on are negative, and just -1, not any negative value, means that a time has no stamp.
 */
#include "compile/text/dos_stamp.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace brassmill {
namespace {

// The fields as a reader of MS-DOS dates takes them apart.
LocalTime unpack(std::int32_t stamp) {
    // Unsigned, so the shift brings in zeros: 0x80210000 >> 25 is 64, the year 2044, where a
    // signed shift would copy the sign bit and give -64.
    const auto bits = static_cast<std::uint32_t>(stamp);
    return {static_cast<int>(bits >> 25) + 1980, static_cast<int>(bits >> 21 & 0xF),
            static_cast<int>(bits >> 16 & 0x1F), static_cast<int>(bits >> 11 & 0x1F),
            static_cast<int>(bits >> 5 & 0x3F),  static_cast<int>(bits & 0x1F) * 2};
}

TEST(DosStamp, PacksEachFieldIntoItsBits) {
    const std::int32_t stamp = packDosStamp({2010, 5, 17, 14, 30, 20});
    const auto bits = static_cast<std::uint32_t>(stamp);
    EXPECT_EQ(bits >> 25, 30u);
    EXPECT_EQ(bits >> 21 & 0xF, 5u);
    EXPECT_EQ(bits >> 16 & 0x1F, 17u);
    EXPECT_EQ(bits >> 11 & 0x1F, 14u);
    EXPECT_EQ(bits >> 5 & 0x3F, 30u);
    EXPECT_EQ(bits & 0x1F, 10u);
}

TEST(DosStamp, Edges) {
    // 0x00210000 is month 1 << 21 plus day 1 << 16, with year 0 for 1980. Even the last stamp
    // differs from -1, because all bits set would need month 15.
    const struct {
        LocalTime time;
        std::int32_t stamp;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 0x00210000},
        {{1979, 12, 31, 23, 59, 59}, -1},
        {{2107, 12, 31, 23, 59, 58}, static_cast<std::int32_t>(0xFF9FBF7Du)},
        {{2107, 12, 31, 23, 59, 59}, static_cast<std::int32_t>(0xFF9FBF7Du)},  // two-second steps
        {{2108, 1, 1, 0, 0, 0}, -1},
        {{2043, 12, 31, 23, 59, 58}, 0x7F9FBF7D},
        {{2044, 1, 1, 0, 0, 0}, static_cast<std::int32_t>(0x80210000u)},
        {{2016, 12, 31, 23, 59, 60}, packDosStamp({2016, 12, 31, 23, 59, 59})},  // leap second
        {{2010, 13, 1, 0, 0, 0}, -1},
        {{2010, 1, 0, 0, 0, 0}, -1},
        {{2010, 1, 1, 24, 0, 0}, -1},
        {{2010, 1, 1, 0, 60, 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.time.year << "-" << c.time.month << "-" << c.time.day << " "
                     << c.time.hour << ":" << c.time.minute << ":" << c.time.second);
        EXPECT_EQ(packDosStamp(c.time), c.stamp);
    }
}

// Every year that fits reads back, none packs to the -1 of "no stamp", and the sign flips at 2044.
TEST(DosStamp, EveryYearFromOneEdgeToTheOther) {
    for (int year = 1980; year <= 2107; ++year) {
        SCOPED_TRACE(year);
        // Second 58, not 59: an odd second would read back one lower.
        for (const LocalTime time :
             {LocalTime{year, 1, 1, 0, 0, 0}, LocalTime{year, 12, 31, 23, 59, 58}}) {
            const std::int32_t stamp = packDosStamp(time);
            ASSERT_NE(stamp, -1);
            const LocalTime back = unpack(stamp);
            EXPECT_EQ(back.year, time.year);
            EXPECT_EQ(back.month, time.month);
            EXPECT_EQ(back.day, time.day);
            EXPECT_EQ(back.hour, time.hour);
            EXPECT_EQ(back.minute, time.minute);
            EXPECT_EQ(back.second, time.second);
            EXPECT_EQ(stamp < 0, year >= 2044);
        }
    }
}

}  // namespace
}  // namespace brassmill
