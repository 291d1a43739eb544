#pragma once

// Bounded approximations of the few transcendental functions the reverb's modulators and
// the ducker's detector call once or more per sample. Each states its domain and its
// largest error; the unit tests (FastMathTest) check both against the exact functions.

#include "FourLanes.h"

#include <cstdint>
#include <cstring>

namespace fastmath
{
/** x - period on every lane where x >= period, else x: a phase that has just been
    advanced by less than one period, brought back below it (for 0 <= x < 2 period it
    gives what `while (x >= period) x -= period` gives, bit for bit), on either lane type. */
template <typename V>
inline V wrapOnce (V x, float period) noexcept
{
    return V::subtractWhereAtLeast (x, V::fill (period));
}

/** sin x on every lane of a lane type (FourLanes, FourLanesScalar: only +, -, * and
    fill), for |x| <= pi (the modulators' sin (phase - pi) with phase in 0..2 pi), within
    2e-7 of the exact sine. x is brought to r = x - n pi with n the nearest whole number
    to x / pi (-1, 0 or 1, so the sign (-1)^n is 1 - 2 n^2), |r| <= pi / 2, and sin r
    comes from its Taylor polynomial to r^11 (remainder below 6e-8). The same operations
    in the same order on either lane type, so both give the same bits. */
template <typename V>
inline V sinLanes (V x) noexcept
{
    const V round = V::fill (12582912.0f); // 1.5 x 2^23: adding and subtracting it rounds to a whole number
    const V n = (x * V::fill (0.318309886f) + round) - round;
    // pi split in two so that n * piHigh is exact for |n| <= 1 and r keeps its precision
    const V r = (x - n * V::fill (3.14159274f)) + n * V::fill (8.74227766e-8f);
    const V r2 = r * r;
    V p = V::fill (-1.0f / 39916800.0f);
    p = p * r2 + V::fill (1.0f / 362880.0f);
    p = p * r2 + V::fill (-1.0f / 5040.0f);
    p = p * r2 + V::fill (1.0f / 120.0f);
    p = p * r2 + V::fill (-1.0f / 6.0f);
    const V s = r + r * r2 * p;
    return (V::fill (1.0f) - V::fill (2.0f) * n * n) * s;
}

/** log2 x for positive, normal, finite x (1.18e-38 <= x < 2^128), within
    1.5e-7 x max (1, |log2 x|) of the exact value (the float result's own rounding grows
    with |log2 x|). x = 2^e m with sqrt(1/2) <= m < sqrt 2; ln m = 2 atanh t with
    t = (m - 1) / (m + 1), |t| < 0.172, by its series to t^9 (remainder below 1e-9). +inf
    gives 128; zero, subnormals, negatives and NaN are outside the domain (the callers
    keep them out). */
inline float log2Positive (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    // Subtracting the bits of sqrt(1/2) splits x so that the mantissa lands in
    // [sqrt(1/2), sqrt 2): the exponent goes up by one where m would reach sqrt 2.
    const std::uint32_t shifted = bits - 0x3f3504f3u;
    const auto e = (std::int32_t) shifted >> 23;
    const std::uint32_t mantissaBits = (shifted & 0x007fffffu) + 0x3f3504f3u;
    float m;
    std::memcpy (&m, &mantissaBits, sizeof m);

    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    float p = 1.0f / 9.0f;
    p = p * t2 + 1.0f / 7.0f;
    p = p * t2 + 1.0f / 5.0f;
    p = p * t2 + 1.0f / 3.0f;
    p = p * t2 + 1.0f;
    const float lnM = 2.0f * t * p;
    return (float) e + lnM * 1.44269504f;
}

/** 2^y for -126 <= y <= 0, within 1.5e-7 relative of the exact value. y = n + r with n
    the nearest whole number and |r| <= 1/2; 2^r = e^(r ln 2) by its Taylor polynomial to
    the 7th power (remainder below 6e-9 relative); 2^n goes into the exponent field. */
inline float exp2NonPositive (float y) noexcept
{
    const float round = 12582912.0f; // 1.5 x 2^23
    const float n = (y + round) - round;
    const float z = (y - n) * 0.693147182f;
    float p = 1.0f / 5040.0f;
    p = p * z + 1.0f / 720.0f;
    p = p * z + 1.0f / 120.0f;
    p = p * z + 1.0f / 24.0f;
    p = p * z + 1.0f / 6.0f;
    p = p * z + 0.5f;
    p = p * z + 1.0f;
    p = p * z + 1.0f;
    const auto scaleBits = (std::uint32_t) (((std::int32_t) n + 127) << 23);
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    return p * scale;
}
} // namespace fastmath
