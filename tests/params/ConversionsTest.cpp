/*
 * Checks the numeric rules that turn block bytes into shown values and back: power bytes to
 * percentages, time bytes to seconds for families 850 and 851, soft-start bytes to list indexes,
 * and servo angles into and out of the SSR and narrow-band scales. Each encoder is checked against
 * stated cases and a sweep over all 256 bytes, so decoding then encoding must give back the same
 * byte. Non-finite and huge inputs must yield a byte without faulting, and results that overflow
 * keep only their low 8 bits.
 */
#include "params/Conversions.h"
#include "params/Families.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace servoprog::params {
namespace {

// The percentage is v x 20/51 rounded once to single precision: no neighbouring float lies closer.
TEST(PercentFromPowerByte, IsTheNearestSingleForEveryByte)
{
    for (int v = 0; v <= 255; ++v) {
        const double shown = PercentFromPowerByte(static_cast<std::uint8_t>(v));
        const auto f = static_cast<float>(shown);
        // Equality with its own float shows the double carries no bits beyond single precision.
        ASSERT_EQ(shown, static_cast<double>(f)) << v;
        // f x 51 - 20 v is exact in double, so distances compare exactly.
        auto distance = [v](float x) { return std::fabs(static_cast<double>(x) * 51 - 20.0 * v); };
        const float below = std::nextafter(f, -std::numeric_limits<float>::infinity());
        const float above = std::nextafter(f, std::numeric_limits<float>::infinity());
        EXPECT_LT(distance(f), distance(below)) << v;
        EXPECT_LT(distance(f), distance(above)) << v;
    }
    // 153 x 20/51 is exactly 60, so no rounding shows there; 100 and 73 give fractions that match
    // only as the float value.
    EXPECT_EQ(PercentFromPowerByte(153), 60.0);
    EXPECT_EQ(PercentFromPowerByte(100), static_cast<double>(39.215687f));
    EXPECT_EQ(PercentFromPowerByte(73), static_cast<double>(28.627451f));
}

TEST(PowerByteFromPercent, StatedValues)
{
    // The cases show fractions are dropped: 50 % x 2.55 is 127.5 and yields 127, 29 % is 73.95 and
    // yields 73, and 60.5 % is 154.275 and yields 154.
    const struct {
        double percent;
        int byte;
    } cases[] = {{29.0, 73}, {40.0, 102}, {50.0, 127}, {60.0, 153}, {60.1, 153}, {60.5, 154}, {100.0, 255},
                 {0.0, 0}, {100.4, 0} /* 25602 / 100 = 256: low 8 bits */};
    for (const auto& c : cases)
        EXPECT_EQ(PowerByteFromPercent(c.percent), c.byte) << c.percent;
}

TEST(PowerByteFromPercent, EveryByteSurvivesDecodeAndEncode)
{
    // Each shown percentage must encode back to its own byte, so the encoder has to absorb the
    // error left by the single-precision decode.
    for (int v = 0; v <= 255; ++v)
        EXPECT_EQ(PowerByteFromPercent(PercentFromPowerByte(static_cast<std::uint8_t>(v))), v);
}

TEST(PowerByteFromPercent, NonsenseGivesAByteNotACrash)
{
    // NaN and infinity both give 0; the two ±1e300 calls only have to return, whatever byte they
    // give.
    EXPECT_EQ(PowerByteFromPercent(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(PowerByteFromPercent(std::numeric_limits<double>::infinity()), 0);
    PowerByteFromPercent(1e300);
    PowerByteFromPercent(-1e300);
}

// Products whose double and extended roundings differ in the last single-precision bit.
TEST(ExtendedProductToSingle, RoundsThroughA64BitMantissa)
{
    EXPECT_EQ(ExtendedProductToSingle(0x1.452d26p+0f, layout850::kTimeFactor), 0x1.8e801ep+3f);
    EXPECT_EQ(ExtendedProductToSingle(0x1.1eb55ep+4f, layout850::kTimeFactor), 0x1.5f5bc2p+7f);
    EXPECT_EQ(ExtendedProductToSingle(0x1.64269ep+3f, layout851::kTimeFactor), 0x1.21155ep+7f);
    EXPECT_EQ(ExtendedProductToSingle(-0x1.64269ep+3f, layout851::kTimeFactor), -0x1.21155ep+7f);
    EXPECT_EQ(ExtendedProductToSingle(0.0f, layout851::kTimeFactor), 0.0f);
}

// The bare rule, without the added millisecond, loses a unit on these bytes; getting exactly those
// losses shows the rounding steps are the right ones.
TEST(TimeUnitsFromSecondsRaw, LosesAUnitWithoutTheAddedMillisecond)
{
    // Fed back through the bare rule, 83 units of family 850 and 7 units of 851 come out one
    // short, while 1.5 s and 18 s give the same units as the full rule below.
    EXPECT_EQ(TimeUnitsFromSecondsRaw(83 * layout850::kTimeUnit, layout850::kTimeFactor), 82);
    EXPECT_EQ(TimeUnitsFromSecondsRaw(7 * layout851::kTimeUnit, layout851::kTimeFactor), 6);
    EXPECT_EQ(TimeUnitsFromSecondsRaw(1.5, layout850::kTimeFactor), 14);
    EXPECT_EQ(TimeUnitsFromSecondsRaw(18.0, layout851::kTimeFactor), 233);
}

TEST(TimeUnitsFromSeconds, StatedValues)
{
    // Seconds over the unit are truncated: 1.5 / 0.102 is 14.7 and gives 14, 19.6 / 0.077 is 254.5
    // and gives 254, and 26.3 / 0.102 is 257.8, whose 257 keeps only its low byte, 1.
    const struct {
        double seconds;
        double factor;
        int units;
    } cases[] = {
        {0.2, layout850::kTimeFactor, 1},   {1.5, layout850::kTimeFactor, 14},  {10.5, layout850::kTimeFactor, 102},
        {0.2, layout851::kTimeFactor, 2},   {1.5, layout851::kTimeFactor, 19},  {10.5, layout851::kTimeFactor, 136},
        {18.0, layout851::kTimeFactor, 233}, {19.6, layout851::kTimeFactor, 254}, {0.0, layout850::kTimeFactor, 0},
        {26.3, layout850::kTimeFactor, 1} /* 257 units: low 8 bits */,
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeUnitsFromSeconds(c.seconds, c.factor), c.units) << c.seconds << " x " << c.factor;
}

TEST(TimeUnitsFromSeconds, EveryByteSurvivesDecodeAndEncode)
{
    for (int n = 0; n <= 255; ++n) {
        const auto byte = static_cast<std::uint8_t>(n);
        EXPECT_EQ(TimeUnitsFromSeconds(SecondsFromTimeUnits(byte, layout850::kTimeUnit), layout850::kTimeFactor), n);
        EXPECT_EQ(TimeUnitsFromSeconds(SecondsFromTimeUnits(byte, layout851::kTimeUnit), layout851::kTimeFactor), n);
    }
    // Decoding is a plain product, matched exactly: 14 units of 850 are 14 x 0.102 s.
    EXPECT_EQ(SecondsFromTimeUnits(14, layout850::kTimeUnit), 14 * 0.102);
    EXPECT_EQ(SecondsFromTimeUnits(19, layout851::kTimeUnit), 19 * 0.077);
}

TEST(TimeUnitsFromSeconds, NonsenseGivesAByteNotACrash)
{
    EXPECT_EQ(TimeUnitsFromSeconds(std::numeric_limits<double>::quiet_NaN(), layout850::kTimeFactor), 0);
    EXPECT_EQ(TimeUnitsFromSeconds(std::numeric_limits<double>::infinity(), layout850::kTimeFactor), 0);
    TimeUnitsFromSeconds(1e300, layout850::kTimeFactor);
    TimeUnitsFromSeconds(-1e300, layout850::kTimeFactor);
}

TEST(LevelByte, MapsBothWays)
{
    // Reading, byte 0 means no level (-1), bytes 1 to 10 give indexes 0 to 9, and any byte from 11
    // up gives 10; writing, -1 gives 0, indexes shift up by one, and 10 is written as 0xFF rather
    // than 11.
    const struct {
        int byte, index;
    } read[] = {{0, -1}, {1, 0}, {10, 9}, {11, 10}, {200, 10}, {255, 10}};
    for (const auto& c : read)
        EXPECT_EQ(LevelIndexFromByte(static_cast<std::uint8_t>(c.byte)), c.index) << c.byte;
    const struct {
        int index, byte;
    } written[] = {{-1, 0x00}, {0, 0x01}, {9, 0x0A}, {10, 0xFF}};
    for (const auto& c : written)
        EXPECT_EQ(LevelByteFromIndex(c.index), c.byte) << c.index;
}

// Entering SSR divides by 2.47 truncated, except that 247 gives 99; leaving multiplies by 2.47.
TEST(AngleScaling, SsrFactorsOverEveryPosition)
{
    for (int p = 1; p <= 255; ++p) {
        // 247 is the only position in 1 to 255 where p / 2.47 is whole (100), and it is pinned to
        // 99; others truncate, as 100 gives 40.48 and so 40.
        const int expected = p == 247 ? 99 : static_cast<int>(std::trunc(p / 2.47 + 1e-9));
        EXPECT_EQ(AngleIntoSsr(p), expected) << p;
    }
    // Leaving truncates p x 2.47: 40 gives 98.8 and so 98, 99 gives 244.53 and so 244, 103 gives
    // 254.41 and so 254.
    const struct {
        int in, out;
    } leave[] = {{40, 98}, {99, 244}, {100, 247}, {103, 254}};
    for (const auto& c : leave)
        EXPECT_EQ(AngleOutOfSsr(c.in), c.out) << c.in;
    // Narrow band halves with truncation, 21 to 10, and leaving doubles, 10 to 20, so an odd angle
    // loses one on the round trip.
    EXPECT_EQ(AngleIntoNarrowBand(21), 10);
    EXPECT_EQ(AngleOutOfNarrowBand(10), 20);
}

}  // namespace
}  // namespace servoprog::params
