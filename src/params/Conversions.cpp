/*
 * Converts between block bytes and editor values: power percentages, times in units, soft start
 * levels and angle rescaling. The time conversion forms the exact product in 128-bit integer
 * arithmetic (Wide, Multiply). It then rounds twice with RoundToBits, first to a 64-bit mantissa
 * and then to 24 bits, without using any wider floating type. Results that leave a byte keep only
 * their low 8 bits, through LowByte or LowByteOf.
 */
#include "params/Conversions.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace servoprog::params {

namespace {

// An unsigned 128-bit integer, enough for the exact product of two mantissas.
struct Wide {
    std::uint64_t hi = 0, lo = 0;
};

// Schoolbook product of 32-bit halves. mid adds the top of p00 to the low halves of both cross
// products, three terms each below 2^32, so it cannot overflow; its top bits carry into the high
// word.
Wide Multiply(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xFFFFFFFFu)};
}

int BitWidth(Wide v) { return v.hi ? 64 + std::bit_width(v.hi) : std::bit_width(v.lo); }

bool Bit(Wide v, int n) { return n < 64 ? (v.lo >> n) & 1u : (v.hi >> (n - 64)) & 1u; }

bool AnyBelow(Wide v, int n)
{
    if (n <= 0)
        return false;
    if (n < 64)
        return (v.lo & ((std::uint64_t{1} << n) - 1)) != 0;
    if (v.lo != 0)
        return true;
    return n > 64 && (n >= 128 || (v.hi & ((std::uint64_t{1} << (n - 64)) - 1)) != 0);
}

std::uint64_t ShiftRight(Wide v, int n)
{
    if (n == 0)
        return v.lo;
    if (n < 64)
        return (v.lo >> n) | (v.hi << (64 - n));
    return n < 128 ? v.hi >> (n - 64) : 0;
}

// Rounds v x 2^exponent to `bits` significant bits, to nearest with ties to even, as the FPU does.
std::uint64_t RoundToBits(Wide v, int bits, int& exponent)
{
    const int width = BitWidth(v);
    if (width <= bits)
        return v.lo;
    const int shift = width - bits;
    std::uint64_t kept = ShiftRight(v, shift);
    exponent += shift;
    // Round up when the first dropped bit is set and either a lower dropped bit is set (above
    // halfway) or kept is odd (a tie goes to the even neighbour).
    if (Bit(v, shift - 1) && (AnyBelow(v, shift - 1) || (kept & 1u))) {
        ++kept;
        // Only possible when bits is 64 and kept was all ones; 2^64 is written as 2^63 with the
        // exponent one higher.
        if (kept == 0) {  // carried out of 64 bits
            kept = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    return kept;
}

// The low 8 bits of a whole number held in a double.
std::uint8_t LowByteOf(double whole)
{
    // fmod is exact for whole numbers of any size, so no integer conversion can overflow; a
    // negative remainder is moved into 0..255, so -1 gives 255.
    double r = std::fmod(whole, 256.0);
    if (r < 0)
        r += 256.0;
    return static_cast<std::uint8_t>(r);
}

}  // namespace

float ExtendedProductToSingle(float t, double k)
{
    if (t == 0 || k == 0 || !std::isfinite(t) || !std::isfinite(k))
        return static_cast<float>(static_cast<double>(t) * k);
    int et = 0, ek = 0;
    const double ft = std::frexp(std::fabs(static_cast<double>(t)), &et);
    const double fk = std::frexp(std::fabs(k), &ek);
    // frexp leaves fractions in [0.5, 1), so mt is the exact 24-bit float mantissa and mk the
    // exact 53-bit double mantissa; t = 1, k = 3 give mt = 2^23, mk = 3 x 2^51 and exponent -74.
    const auto mt = static_cast<std::uint64_t>(std::ldexp(ft, 24));
    const auto mk = static_cast<std::uint64_t>(std::ldexp(fk, 53));
    int exponent = et - 24 + ek - 53;
    // In that example the product 3 x 2^74 is 76 bits wide: to 64 bits it is 3 x 2^62 at exponent
    // -62, then to 24 bits 3 x 2^22 at exponent -22, so the result is 3.
    const std::uint64_t extended = RoundToBits(Multiply(mt, mk), 64, exponent);
    const std::uint64_t single = RoundToBits(Wide{0, extended}, 24, exponent);
    const double magnitude = std::ldexp(static_cast<double>(single), exponent);
    const bool negative = std::signbit(t) != std::signbit(k);
    return static_cast<float>(negative ? -magnitude : magnitude);
}

double RoundHalfEven(double value)
{
    // A tie goes by the parity of the floor: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 because
    // the floor is -3 and fmod(-3, 2) is -1.
    double rounded = std::floor(value);
    const double fraction = value - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0))
        rounded += 1;
    return rounded;
}

double PercentFromPowerByte(std::uint8_t v)
{
    return static_cast<float>(v * 100.0 / 255.0);
}

std::uint8_t PowerByteFromPercent(double percent)
{
    const double product = percent * 255.0;
    if (!std::isfinite(product))
        return 0;
    // The clamp keeps the cast to long long in range, and the division truncates toward zero. 60 %
    // gives 15300 and byte 153; 39.215687 % gives just above 10000, which rounds to 10000 and
    // gives byte 100.
    const auto whole = static_cast<long long>(std::clamp(RoundHalfEven(product), -1e15, 1e15));
    return LowByte(whole / 100);
}

double SecondsFromTimeUnits(std::uint8_t n, double unit) { return n * unit; }

std::uint8_t TimeUnitsFromSecondsRaw(double seconds, double factor)
{
    if (!std::isfinite(seconds))
        return 0;
    const auto single = static_cast<float>(std::clamp(seconds, -1e9, 1e9));
    const float product = ExtendedProductToSingle(single, factor);
    if (!std::isfinite(product))
        return 0;
    return LowByteOf(std::trunc(static_cast<double>(product)));
}

std::uint8_t TimeUnitsFromSeconds(double seconds, double factor)
{
    return TimeUnitsFromSecondsRaw(seconds + 0.001, factor);
}

int LevelIndexFromByte(std::uint8_t b) { return b > 10 ? 10 : b - 1; }

// Index 10 (Level 11) gives 0xFF, which reads back as index 10; -1 gives 0.
std::uint8_t LevelByteFromIndex(int index) { return index > 9 ? 0xFF : LowByte(index + 1); }

int AngleIntoNarrowBand(int position) { return position / 2; }

int AngleOutOfNarrowBand(int position) { return position * 2; }

// The factor is 1/2.47 as a double, a little below the true reciprocal: the product is exact
// enough that only whole quotients (multiples of 247) come out one lower.
int AngleIntoSsr(int position)
{
    const long long magnitude = std::llabs(static_cast<long long>(position));
    long long result = magnitude * 100 / 247;
    if (magnitude != 0 && magnitude % 247 == 0)
        --result;
    return static_cast<int>(position < 0 ? -result : result);
}

// 2.47 is held a little above its true value, so the product truncates like 247 x p / 100.
int AngleOutOfSsr(int position)
{
    // The widened product cannot overflow; division truncates toward zero, so 99 gives 244 and -99
    // gives -244.
    return static_cast<int>(static_cast<long long>(position) * 247 / 100);
}

}  // namespace servoprog::params
