/*
 * Checks the delay's LFO: lfoWaveform at chosen positions for each of its five shapes, the range
 * of lfoHash, and, through a prepared TarvosaDelay, the display values lfoValueL and lfoValueR,
 * which map a waveform value v to (v + 1) / 2. The last test runs the LFO past the point where its
 * phase wraps and compares each sample with the waveform at the unwrapped phase.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DspTestSupport.h"
#include "TarvosaDelay.h"

using namespace dsptest;

TEST (DelayLfo, ShapesAtChosenPositions)
{
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    const auto h = [] (int n) { return TarvosaDelay::lfoHash (n); };
    struct Case
    {
        int shape;
        double x;
        double expected;
    };
    // Positions are in cycles. Shape 0 follows sin(2πx); shape 1 is a triangle from +1 at 0 to -1
    // at 0.5. Shape 2 adds a sine at 4.3729 times the rate on its fractional phase (at 10.1:
    // 44.166 - 44). Shape 3 holds hash(n) in step n after a crossfade from hash(n - 1). Shape 4
    // eases from hash(n) to hash(n + 1) by 3t² - 2t³, which is 0.15625 at t = 0.25. At -2.5 the
    // step is -3, the floor.
    const Case cases[] = {
        { 0, 0.0, 0.0 },
        { 0, 0.25, 1.0 },
        { 0, 3.75, -1.0 },
        { 1, 0.0, 1.0 },
        { 1, 0.5, -1.0 },
        { 1, 0.25, 0.0 },
        { 1, 7.75, 0.0 },
        { 2, 0.25, 0.82 + 0.18 * std::sin (twoPi * (4.3729 * 0.25 - 1.0)) },
        { 2, 10.1, 0.82 * std::sin (twoPi * 0.1) + 0.18 * std::sin (twoPi * (4.3729 * 10.1 - 44.0)) },
        { 3, 5.5, h (5) },                      // held after the crossfade
        { 3, 5.04, 0.5 * h (4) + 0.5 * h (5) }, // halfway through the crossfade
        { 3, 5.0, h (4) },                      // crossfade starts at the previous step
        { 3, -2.5, h (-3) },
        { 4, 7.0, h (7) },
        { 4, 7.5, 0.5 * h (7) + 0.5 * h (8) },
        { 4, 7.25, h (7) * (1 - 0.15625) + h (8) * 0.15625 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (TarvosaDelay::lfoWaveform (c.shape, c.x), (float) c.expected, 2e-6f) << c.shape << " at " << c.x;

    // Step Random reaches hash(n) exactly at t = 0.08 and holds it for the rest of the step.
    EXPECT_FLOAT_EQ (TarvosaDelay::lfoWaveform (3, 5.08), (float) h (5));
    EXPECT_FLOAT_EQ (TarvosaDelay::lfoWaveform (3, 5.999), (float) h (5));
}

TEST (DelayLfo, Hash)
{
    // The value at zero is pinned both as an exact ratio and as a decimal; the loop then keeps
    // every value in (-1, 1], and two neighbours must differ.
    EXPECT_NEAR (TarvosaDelay::lfoHash (0), 1.0 - 1376312589.0 / 1073741824.0, 1e-12);
    EXPECT_NEAR (TarvosaDelay::lfoHash (0), -0.28178, 2e-5);
    for (int n = -1000; n < 1000; ++n)
    {
        const double v = TarvosaDelay::lfoHash (n);
        ASSERT_GT (v, -1.0);
        ASSERT_LE (v, 1.0);
    }
    EXPECT_NE (TarvosaDelay::lfoHash (1), TarvosaDelay::lfoHash (2));
}

TEST (DelayLfo, TriangleStartsAtPlusOneLeftAndMinusOneRight)
{
    TarvosaDelay d;
    d.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> b (2, 1);
    b.clear();
    d.processBlock (b);
    // With silence in, the left side shows 1.0, a waveform of +1, and the right side 0.0, a
    // waveform of -1: half a cycle apart on the triangle.
    EXPECT_NEAR (d.lfoValueL.get(), 1.0f, 1e-4f); // display (value + 1) / 2
    EXPECT_NEAR (d.lfoValueR.get(), 0.0f, 1e-4f);

    // LFO Stereo 0 degrees: both sides identical.
    d.setLfoStereoOffsetDegrees (0.0f);
    d.reset();
    d.processBlock (b);
    EXPECT_EQ (d.lfoValueL.get(), d.lfoValueR.get());
}

TEST (DelayLfo, EmptyBlockGivesDisplayZero)
{
    TarvosaDelay d;
    d.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> b (2, 16);
    b.clear();
    d.processBlock (b);
    EXPECT_GT (d.lfoValueL.get(), 0.5f);
    juce::AudioBuffer<float> empty (2, 0);
    d.processBlock (empty);
    // An empty block sets both sides to 0 instead of keeping the level above 0.5 left by the
    // 16-sample block.
    EXPECT_EQ (d.lfoValueL.get(), 0.0f);
    EXPECT_EQ (d.lfoValueR.get(), 0.0f);
}

TEST (DelayLfo, NoJumpWhereThePhaseWraps)
{
    // At 1 kHz and 3300 Hz the phase passes 10^6 cycles after about 303031 samples.
    // Across the wrap the values must follow the unwrapped phase.
    for (int shape : { 0, 1 })
    {
        TarvosaDelay d;
        const double rate = 1000.0;
        d.setLfoShape (shape);
        d.setLfoRateHz (3300.0f);
        d.prepare (rate, 4096);

        // 3.3 cycles per sample, so wrapAt = ceil(1000000 / 3.3) = 303031; stopping 20 samples
        // short puts the wrap inside the 40 single-sample blocks that follow.
        const double step = 3300.0 * (1.0 / rate);
        const int wrapAt = (int) std::ceil (1000000.0 / step);
        juce::AudioBuffer<float> big (2, wrapAt - 20), one (2, 1);
        big.clear();
        one.clear();
        runInBlocks (big, 4096, [&] (juce::AudioBuffer<float>& v) { d.processBlock (v); });

        // The reference phase is summed one step per processed sample and never wrapped.
        double unwrapped = 0.0;
        for (int i = 0; i < wrapAt - 20; ++i)
            unwrapped += step;
        for (int i = 0; i < 40; ++i)
        {
            d.processBlock (one);
            unwrapped += step;
            const float expected = (TarvosaDelay::lfoWaveform (shape, unwrapped) + 1.0f) * 0.5f;
            ASSERT_NEAR (d.lfoValueL.get(), expected, 1e-5f) << "shape " << shape << " sample " << i;
        }
        // After 303051 samples the unwrapped phase is about 1000068 cycles, so a phase under 1000
        // shows that it was wrapped.
        EXPECT_LT (d.getLfoPhase(), 1000.0); // it did wrap
    }
}
