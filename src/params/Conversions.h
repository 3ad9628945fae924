#pragma once

#include <cstdint>

namespace servoprog::params {

// Conversions between block bytes and editor values. The time and angle rules are defined by
// products rounded to a 64-bit mantissa; these functions reproduce them bit for bit with exact
// integer arithmetic, so the bytes are the same on every platform and compiler.

// To the nearest whole number, ties to the even one.
double RoundHalfEven(double value);

// v x 100 / 255 rounded to single precision (153 gives 60.0, 100 gives 39.215687).
double PercentFromPowerByte(std::uint8_t v);
// P x 255 rounded to a double, then to the nearest integer (ties to even), integer-divided by
// 100; the low 8 bits.
std::uint8_t PowerByteFromPercent(double percent);

// n x unit in double precision (850: 14 x 0.102 = 1.428).
double SecondsFromTimeUnits(std::uint8_t n, double unit);
// The bare rule: seconds rounded to single precision, multiplied by factor in extended
// precision, the product rounded to single precision and truncated; the low 8 bits. Loses a unit
// for some values read back unchanged (850: 83 units read as 8.466 s give 82).
std::uint8_t TimeUnitsFromSecondsRaw(double seconds, double factor);
// The rule with 0.001 s added first, so every byte read and written back unchanged survives.
std::uint8_t TimeUnitsFromSeconds(double seconds, double factor);

// t x k computed exactly, rounded to a 64-bit mantissa and then to single precision.
float ExtendedProductToSingle(float t, double k);

// Soft start level byte to list index: above 10 is "Level 11" (index 10), 0 is no selection (-1).
int LevelIndexFromByte(std::uint8_t b);
// List index to level byte: above 9 gives 0xFF, otherwise index + 1 (no selection gives 0).
std::uint8_t LevelByteFromIndex(int index);

// Angle rescaling of the input modes, truncated toward zero.
int AngleIntoNarrowBand(int position);   // x 0.5
int AngleOutOfNarrowBand(int position);  // x 2
int AngleIntoSsr(int position);          // x 0.40485829959514166838 (247 gives 99)
int AngleOutOfSsr(int position);         // x 2.47

// The low 8 bits of a value, as an unsigned byte.
constexpr std::uint8_t LowByte(long long value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace servoprog::params
