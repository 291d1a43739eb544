// The reverb's inlined building blocks against the framework classes they stand for (bit
// for bit), its two lane implementations against each other, and the bounded tanh.
#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "FastMath.h"
#include "FourLanes.h"
#include "TptFilter.h"
#include "VersatileFDNReverb.h"

namespace
{
// The raw bit patterns are compared, not the values. So 0.0 and -0.0 count as different, and a NaN
// matches only a NaN with the same bits; the bit-for-bit tests depend on this.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// Reinterprets a 32-bit pattern as a float through memcpy, the defined way to do it in C++; the
// tanh sweep walks float patterns with it.
float fromBits (uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}
} // namespace

TEST (ReverbKernel, TptFilterMatchesTheFrameworkFilterBitForBit)
{
    // Low-pass and high-pass at several rates, with the cutoff held and with it moving
    // every sample as it does during a glide, on a loud noise with steps.
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (bool moving : { false, true })
        {
            // Names the rate and mode in any failure, since all ten combinations run inside one
            // test.
            SCOPED_TRACE (std::to_string (rate) + (moving ? " moving" : " held"));
            juce::dsp::StateVariableTPTFilter<float> low, high;
            low.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            high.setType (juce::dsp::StateVariableTPTFilterType::highpass);
            for (auto* f : { &low, &high })
                f->prepare ({ rate, 512, 1 });
            // These coefficients and the state pairs s1/s2 take the place of the two framework
            // filters. Index 0 is the low-pass stage and index 1 the high-pass stage that follows
            // it.
            TptCoefficients lowC, highC;
            float s1[2] {}, s2[2] {};

            std::mt19937 rng (7);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            int differences = 0;
            for (int i = 0; i < 20000; ++i)
            {
                if (i == 0 || moving)
                {
                    // The low-pass cutoff jumps about in steps of 37. At 48000 Hz, i = 1 gives 200
                    // + 37 * 0.45 * 2.4 ≈ 239.96 Hz. The next line caps it at 0.45 of the rate.
                    const float lowHz = 200.0f + (float) ((i * 37) % 19000) * 0.45f * (float) rate / 20000.0f;
                    // The high-pass cutoff steps by 13 Hz through 20..1999 Hz, wrapping every
                    // 1980.
                    const float highHz = 20.0f + (float) ((i * 13) % 1980);
                    low.setCutoffFrequency (std::min (lowHz, 0.45f * (float) rate));
                    high.setCutoffFrequency (highHz);
                    // The cutoff is read back from the framework filter, so both sides compute
                    // from the same value after the cap.
                    lowC.setCutoff (low.getCutoffFrequency(), rate);
                    highC.setCutoff (highHz, rate);
                }
                // The input switches every 3000 samples between noise and a held 0.9, so both
                // filters also see steps and a steady level.
                const float x = (i / 3000) % 2 == 0 ? noise (rng) : 0.9f;
                float bp, lp;
                // The low-pass stage's lp output feeds the second stage, whose return value is the
                // high-pass result. This is the same order as the framework chain computed below.
                tptStep (x, lowC.g, lowC.g + lowC.R2, lowC.h, s1[0], s2[0], bp, lp);
                const float hp = tptStep (lp, highC.g, highC.g + highC.R2, highC.h, s1[1], s2[1], bp, lp);
                const float expected = high.processSample (0, low.processSample (0, x));
                // Mismatches are counted, so a failure reports one number instead of a message per
                // sample.
                differences += sameBits (hp, expected) ? 0 : 1;
            }
            EXPECT_EQ (differences, 0);
        }
}

TEST (ReverbKernel, ModulatorsFollowTheFrameworkOscillatorWithinTheSinesBound)
{
    // The reverb's modulation as it runs: the rate from SineModulator, the phase stepped
    // and the sine taken on lanes. Held rates, glides between them (started mid-glide too),
    // a reset, and rates high enough that the phase wraps every few samples.
    using Lanes = FourLanesScalar;
    constexpr float pi = juce::MathConstants<float>::pi;
    juce::dsp::Oscillator<float> reference ([] (float x) { return std::sin (x); });
    SineModulator modulator;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        reference.prepare ({ rate, 512, 1 });
        modulator.prepare (rate);
        // All four lanes run the same phase; only lane 0 is compared with the reference.
        Lanes phases = Lanes::fill (0.0f);
        float largest = 0.0f;
        // 9000 Hz makes the phase wrap every few samples: at 48000 Hz one step is 2π * 9000 /
        // 48000 ≈ 1.18 rad, a wrap about every 5.3 samples.
        const float frequencies[] = { 1.0f, 5.075f, 0.1f, 3.5f, 9000.0f, 1.45f };
        for (int i = 0; i < 60000; ++i)
        {
            // Every 7000 samples both sides get the next of the six frequencies, in a cycle. The
            // modulator reaches it through its smoothed target, so glides are compared too.
            if (i % 7000 == 0)
            {
                const float f = frequencies[(i / 7000) % 6];
                reference.setFrequency (f);
                modulator.frequency.setTargetValue (f);
            }
            if (i == 45000)
            {
                reference.reset();
                modulator.reset();
                // After the reset the lane phases are reloaded from the modulator's own phase, so
                // lanes and modulator restart together.
                phases = Lanes::fill (modulator.phase);
            }
            const float expected = reference.processSample (0.0f);
            alignas (16) float actual[4];
            // The lanes keep their phase in 0..2π; subtracting π lines their sine up with the
            // reference's output.
            fastmath::sinLanes (phases - Lanes::fill (pi)).store (actual);
            // The sine is taken before the phase steps, so sample i uses i increments, as the
            // reference does. wrapOnce brings the sum back below 2π with one subtraction, which is
            // enough while a single increment stays under 2π.
            phases = fastmath::wrapOnce (phases + Lanes::fill (modulator.nextIncrement()), 2.0f * pi);
            largest = std::max (largest, std::abs (actual[0] - expected));
        }
        EXPECT_LE (largest, 2.5e-7f);
    }
}

#if VANTRELLE_FOUR_LANES_SSE2
TEST (ReverbKernel, SseLanesGiveTheScalarLanesResults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The inputs cover signed zeros, NaNs of both signs and infinities. They also include values
    // at and just past the 7200 bound, a huge value, subnormals (1e-40 is below the smallest
    // normal float), and fractions of both signs.
    const float inputs[][4] = {
        { 0.0f, -0.0f, 1.0f, -1.0f },
        { nan, -nan, inf, -inf },
        { 7199.5f, 7200.0f, 7200.25f, 1.0e30f },
        { 0.999999f, 1.0f, 1.0e-40f, -1.0e-40f },
        { 3.3f, -3.3f, 9.0f, -9.5f },
    };
    // Every lane gets the same upper bound for clampDelay.
    const float hi[4] = { 7200.0f, 7200.0f, 7200.0f, 7200.0f };
    for (const auto& in : inputs)
    {
        alignas (16) float a[4], b[4];
        int wa[4], wb[4];
        // The comparison is bitwise, so a difference only in NaN bits or in the sign of zero still
        // fails.
        auto compare = [&] (const char* what) {
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE (sameBits (a[k], b[k])) << what << " of " << in[k] << ": " << a[k] << " " << b[k];
        };
        const auto scalar = FourLanesScalar::clampDelay (FourLanesScalar::load (in), FourLanesScalar::load (hi));
        const auto sse = FourLanesSse::clampDelay (FourLanesSse::load (in), FourLanesSse::load (hi));
        scalar.store (a);
        sse.store (b);
        compare ("clampDelay");
        // split returns lanes and also fills one int per lane; both outputs are compared below.
        FourLanesScalar::split (scalar, wa).store (a);
        FourLanesSse::split (sse, wb).store (b);
        compare ("split");
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (wa[k], wb[k]) << in[k];
        // A bound of 9 puts the ±9 and -9.5 inputs right at and past the limit.
        FourLanesScalar::clampSymmetric (FourLanesScalar::load (in), 9.0f).store (a);
        FourLanesSse::clampSymmetric (FourLanesSse::load (in), 9.0f).store (b);
        compare ("clampSymmetric");
        tanhLanes (FourLanesScalar::load (in)).store (a);
        tanhLanes (FourLanesSse::load (in)).store (b);
        compare ("tanh");
    }
}

TEST (ReverbKernel, SseAndScalarReverbsGiveTheSameOutput)
{
    // Stereo and mono, with every setting gliding part of the time, so both the steady
    // and the gliding loop run on both lane types.
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        VersatileFDNReverb sse, scalar;
        // Only this instance is forced onto the scalar lanes; the other keeps the SSE lanes this
        // build provides.
        scalar.useScalarLanesForTesting (true);
        for (auto* r : { &sse, &scalar })
        {
            // Both get the same settings and a reset, so their states start equal and any later
            // difference comes from the lanes.
            r->prepare ({ 48000.0, 256, 1 });
            r->setMix (60.0f);
            r->setSize (0.8f);
            r->setDecayTime (6.0f);
            r->setModulationDepth (1.0f);
            r->setModulationRate (2.0f);
            r->setLowpassCutoff (6000.0f);
            r->setHighpassCutoff (120.0f);
            r->reset();
        }
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        juce::AudioBuffer<float> a (channels, 256), b (channels, 256);
        int differences = 0;
        for (int block = 0; block < 400; ++block)
        {
            // Blocks 10, 60, 110 … change every setting, so the blocks after them run the gliding
            // loop and the rest the steady one. Block 60, for example, gives size 0, a 2800 Hz
            // low-pass, a 100 Hz high-pass, depth 0 and mix 60.
            if (block % 50 == 10)
                for (auto* r : { &sse, &scalar })
                {
                    r->setSize ((float) (block % 3) * 0.5f);
                    r->setLowpassCutoff (1000.0f + 30.0f * (float) block);
                    r->setHighpassCutoff (40.0f + (float) block);
                    r->setDiffusion (0.2f + 0.001f * (float) block);
                    r->setModulationRate (0.1f + 0.008f * (float) block);
                    r->setModulationDepth ((float) (block % 2));
                    r->setMix ((float) (block % 101));
                }
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 256; ++i)
                    a.setSample (ch, i, block < 300 ? noise (rng) : 0.0f);
            // b gets a copy of the input, so any difference in output comes from the lane type
            // alone.
            b.makeCopyOf (a);
            sse.processInPlace (a.getWritePointer (0), channels > 1 ? a.getWritePointer (1) : nullptr, 256);
            scalar.processInPlace (b.getWritePointer (0), channels > 1 ? b.getWritePointer (1) : nullptr, 256);
            // Each channel's whole block is compared with memcmp, and a differing block counts
            // once.
            for (int ch = 0; ch < channels; ++ch)
                differences +=
                    std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), 256 * sizeof (float)) == 0 ? 0 : 1;
        }
        EXPECT_EQ (differences, 0);
        EXPECT_GT (a.getMagnitude (0, 256), 1.0e-4f); // the tail still rings: something was compared
    }
}
#endif

TEST (ReverbKernel, TanhStaysWithin3e7OfTheExactValueOverTheWholeRange)
{
    // Every 997th float bit pattern of either sign (about 4.3 million values, every
    // exponent), and a dense walk over -10..10 where the curve bends.
    double worst = 0.0;
    float worstAt = 0.0f;
    auto check = [&] (const float (&x)[4]) {
        alignas (16) float y[4];
        tanhLanes (FourLanesScalar::load (x)).store (y);
        for (int k = 0; k < 4; ++k)
        {
            const double error = std::abs ((double) y[k] - std::tanh ((double) x[k]));
            // Written as a negation so that a NaN error also becomes the worst value and fails the
            // final check. A plain error > worst would skip it.
            if (! (error <= worst))
            {
                worst = error;
                worstAt = x[k];
            }
        }
    };
    float x[4];
    int n = 0;
    // IEEE single precision puts +infinity at 0x7f800000, so the patterns below it are zero and
    // every finite positive float. Stepping by 997 visits about 2.1 million of them, each also
    // negated.
    for (uint64_t bits = 0; bits < 0x7f800000u; bits += 997)
    {
        x[n++] = fromBits ((uint32_t) bits);
        x[n++] = -fromBits ((uint32_t) bits);
        // Each pattern adds two values, so every second pattern fills the four lanes and is
        // checked.
        if (n == 4)
        {
            check (x);
            n = 0;
        }
    }
    // This dense walk covers -10..10 in steps of 5e-6, four neighbouring points per call.
    for (int i = -2000000; i < 2000000; i += 4)
    {
        for (int k = 0; k < 4; ++k)
            x[k] = (float) (i + k) * 5.0e-6f;
        check (x);
    }
    EXPECT_LT (worst, 3.0e-7) << "at " << worstAt;

    // Infinities, the largest finite float and zero must give exactly ±1, 1 and 0, not merely
    // values within the bound.
    const float ends[4] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::max(), 0.0f };
    alignas (16) float y[4];
    tanhLanes (FourLanesScalar::load (ends)).store (y);
    EXPECT_EQ (y[0], 1.0f);
    EXPECT_EQ (y[1], -1.0f);
    EXPECT_EQ (y[2], 1.0f);
    EXPECT_EQ (y[3], 0.0f);
}

TEST (ReverbKernel, AllpassRingsAreSizedForTheirFixedDelays)
{
    // The lines need 150 ms; the eight allpasses need at most 11.3 ms, so beside the
    // lines they hold little (before: eight rings of 100 ms each).
    for (double rate : { 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        VersatileFDNReverb r;
        r.prepare ({ rate, 256, 1 });
        // The line ring is taken as the smallest power of two holding capacity + 2 samples. The
        // capacity of 7202 at 48000 Hz, which the preparation test expects, gives 8192.
        int lineRing = 1;
        while (lineRing < r.getLineCapacity() + 2)
            lineRing <<= 1;
        // Each slot of the line ring holds four lanes of floats.
        const size_t lineBytes = (size_t) lineRing * 4 * sizeof (float);
        // Whatever the reverb reports beyond the line ring is counted as allpass storage.
        const size_t allpassBytes = r.getBufferBytes() - lineBytes;
        // Four rings up to 2 x 11.3 ms and one four-lane ring up to 2 x 5.9 ms.
        EXPECT_LE (allpassBytes, (size_t) (4 * 2 * 0.0113 * rate + 4 * 2 * 0.0059 * rate + 64) * sizeof (float));
    }
}
