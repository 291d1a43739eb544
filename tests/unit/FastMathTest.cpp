// The bounded approximations of sin, log2 and 2^x against the exact functions over their
// whole stated domains, and the ducker's gain built on them against the exact formula.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "FastMath.h"
#include "FourLanes.h"
#include "SmoothDucker.h"

namespace
{
float fromBits (uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

// Largest error and where it is.
struct Worst
{
    double error = 0.0;
    double at = 0.0;
    void take (double e, double x)
    {
        if (! (e <= error)) // a NaN error counts as the worst
        {
            error = e;
            at = x;
        }
    }
};
} // namespace

TEST (FastMath, SineStaysWithin2e7OfTheExactValueFromMinusPiToPi)
{
    // Every float from -pi to pi would be 2 billion values: every 127th bit pattern of
    // either sign (about 17 million), plus both ends and the points where the reduction
    // switches (+-pi / 2).
    Worst worst;
    const float pi = 3.14159274f; // the float nearest pi, just above it
    auto check = [&] (const float (&x)[4]) {
        alignas (16) float y[4];
        fastmath::sinLanes (FourLanesScalar::load (x)).store (y);
        for (int k = 0; k < 4; ++k)
            worst.take (std::abs ((double) y[k] - std::sin ((double) x[k])), x[k]);
    };
    float x[4];
    int n = 0;
    uint32_t piBits;
    std::memcpy (&piBits, &pi, sizeof piBits);
    for (uint32_t bits = 0; bits <= piBits; bits += 127)
    {
        x[n++] = fromBits (bits);
        x[n++] = -fromBits (bits);
        if (n == 4)
        {
            check (x);
            n = 0;
        }
    }
    check ({ pi, -pi, 1.57079637f, -1.57079637f });
    check ({ std::nextafter (1.57079637f, 0.0f), std::nextafter (-1.57079637f, 0.0f), 0.0f, -0.0f });
    EXPECT_LT (worst.error, 2.0e-7) << "at " << worst.at;
}

TEST (FastMath, Log2StaysWithinItsBoundOverEveryNormalFloat)
{
    // Every 61st positive normal float (about 35 million values, every exponent), and
    // infinity, which the ducker meets when its envelope overflows.
    Worst worst;
    for (uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 61)
    {
        const float x = fromBits (bits);
        const double exact = std::log2 ((double) x);
        worst.take (std::abs ((double) fastmath::log2Positive (x) - exact) / std::max (1.0, std::abs (exact)), x);
    }
    EXPECT_LT (worst.error, 1.5e-7) << "at " << worst.at;
    EXPECT_EQ (fastmath::log2Positive (std::numeric_limits<float>::infinity()), 128.0f);
    EXPECT_EQ (fastmath::log2Positive (1.0f), 0.0f);
}

TEST (FastMath, Exp2StaysWithin1p5e7RelativeFromMinus126To0)
{
    Worst worst;
    for (int i = 0; i <= 126 * 100000; ++i)
    {
        const float y = -(float) i * 1.0e-5f;
        const double exact = std::exp2 ((double) y);
        worst.take (std::abs ((double) fastmath::exp2NonPositive (y) - exact) / exact, y);
    }
    EXPECT_LT (worst.error, 1.5e-7) << "at " << worst.at;
    EXPECT_EQ (fastmath::exp2NonPositive (0.0f), 1.0f);
}

#if VANTRELLE_FOUR_LANES_SSE2
TEST (FastMath, SseAndScalarLanesGiveTheSameSines)
{
    int differences = 0;
    for (int i = -400000; i <= 400000; i += 4)
    {
        float x[4];
        for (int k = 0; k < 4; ++k)
            x[k] = std::clamp ((float) (i + k) * 7.853982e-6f, -3.14159274f, 3.14159274f);
        alignas (16) float a[4], b[4];
        fastmath::sinLanes (FourLanesScalar::load (x)).store (a);
        fastmath::sinLanes (FourLanesSse::load (x)).store (b);
        differences += std::memcmp (a, b, sizeof a) == 0 ? 0 : 1;
    }
    EXPECT_EQ (differences, 0);
}

TEST (FastMath, PhaseWrapOnBothLaneTypesMatchesTheOscillatorsLoop)
{
    const float twoPi = juce::MathConstants<float>::twoPi;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inputs[][4] = {
        { 0.0f, 1.0f, std::nextafter (twoPi, 0.0f), twoPi },
        { twoPi + 0.001f, 2.0f * twoPi - 0.01f, 6.5f, nan },
    };
    for (const auto& in : inputs)
    {
        alignas (16) float a[4], b[4];
        fastmath::wrapOnce (FourLanesScalar::load (in), twoPi).store (a);
        fastmath::wrapOnce (FourLanesSse::load (in), twoPi).store (b);
        for (int k = 0; k < 4; ++k)
        {
            float expected = in[k];
            while (expected >= twoPi)
                expected -= twoPi;
            EXPECT_EQ (std::memcmp (&a[k], &expected, sizeof (float)), 0) << in[k];
            EXPECT_EQ (std::memcmp (&b[k], &expected, sizeof (float)), 0) << in[k];
        }
    }
}
#endif

TEST (FastMath, DuckerGainStaysWithin3e6OfTheExactFormula)
{
    // Envelopes from -70 to +60 dBFS in steps of 0.01 dB against the thresholds and depths
    // a user can set, compared with 10^(-over / 20) in double precision.
    Worst worst;
    const float thresholdsDb[] = { -60.0f, -59.99f, -45.5f, -24.0f, -6.0f, 0.0f };
    const float depths[] = { 0.01f, 0.25f, 0.5f, 1.0f };
    for (const float tDb : thresholdsDb)
        for (const float dep : depths)
        {
            const float thr = std::pow (10.0f, tDb / 20.0f);
            const float thresholdDb = std::max (20.0f * std::log10 (thr), -60.0f);
            for (int i = -7000; i <= 6000; ++i)
            {
                const float e = (float) std::pow (10.0, i * 0.01 / 20.0);
                double exact = 1.0;
                if (e > thr)
                {
                    const double envelopeDb = std::max (20.0 * std::log10 ((double) e), -60.0);
                    const double over = (envelopeDb - thresholdDb) * dep;
                    if (over > 0.0)
                        exact = over < 60.0 ? std::pow (10.0, -over / 20.0) : 0.0;
                }
                const double g = SmoothDucker::gainFor (e, thr, thresholdDb, dep);
                // At 60 dB over, the gain drops from 1e-3 to 0: an approximation may put
                // that step a hair to either side. Elsewhere the relative error counts.
                const bool atTheStep = std::max (exact, g) <= 1.001e-3;
                const double error = (exact > 0.0 && g > 0.0) ? std::abs (g - exact) / exact : (atTheStep ? 0.0 : 1.0);
                worst.take (error, e);
            }
        }
    EXPECT_LT (worst.error, 3.0e-6) << "at an envelope of " << worst.at;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (SmoothDucker::gainFor (nan, 0.0f, -60.0f, 1.0f), 1.0f);
    EXPECT_EQ (SmoothDucker::gainFor (std::numeric_limits<float>::infinity(), 0.1f, -20.0f, 0.5f), 0.0f);
    EXPECT_EQ (SmoothDucker::gainFor (0.05f, 0.1f, -20.0f, 1.0f), 1.0f); // below the threshold
}
