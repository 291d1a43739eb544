// The reverb's inlined ring delay must behave exactly like the framework's delay line it
// replaces (linear interpolation, one read then one write per sample).
#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <random>

#include "VersatileFDNReverb.h"

namespace
{
using JuceLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

// Feeds both lines the same input and asks both for the same delays; returns the
// number of samples whose outputs differ in any bit.
int countDifferences (int maxDelay, int samples, const std::function<float (std::mt19937&, int)>& delayAt)
{
    JuceLine reference (maxDelay);
    reference.prepare ({ 48000.0, 512, 1 });
    RingDelay ring;
    ring.setMaximumDelayInSamples (maxDelay);

    std::mt19937 rng ((unsigned) maxDelay);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    int differences = 0;

    for (int i = 0; i < samples; ++i)
    {
        const float d = delayAt (rng, i);
        const float expected = reference.popSample (0, d);
        const float actual = ring.read (d);
        if (std::memcmp (&expected, &actual, sizeof (float)) != 0)
            ++differences;

        const float x = sample (rng);
        reference.pushSample (0, x);
        ring.write (x);
    }
    return differences;
}
} // namespace

TEST (RingDelay, MatchesTheFrameworkDelayLineBitForBit)
{
    // Capacities as the reverb uses them (lines and allpasses at 22.05 to 192 kHz) and
    // small ones, where the framework's 4-slot minimum and the wrap matter.
    for (int maxDelay : { 1, 2, 3, 4, 5, 7, 100, 3309, 7202, 28802 })
    {
        SCOPED_TRACE (maxDelay);
        const float top = (float) std::max (3, maxDelay);
        const int samples = 3 * (maxDelay + 1) + 2000; // several wraps of both rings

        // Random fractional delays over the whole reachable range. (The reverb clamps its
        // delays into this range itself; the framework takes a negative delay to mean
        // "keep the last one", which the reverb never asks for.)
        EXPECT_EQ (countDifferences (maxDelay, samples,
                                     [top] (std::mt19937& rng,
                                            int) { return std::uniform_real_distribution<float> (0.0f, top) (rng); }),
                   0);

        // Exact integers and the edges: 0, fractions below 1, the maximum, just under it.
        EXPECT_EQ (countDifferences (
                       maxDelay, samples,
                       [top] (std::mt19937& rng, int i) {
            const float edges[] = { 0.0f, 0.25f, 0.999f, 1.0f, top, top - 0.5f, top - 1.0f, std::floor (top * 0.5f) };
            return i % 3 == 0 ? edges[rng() % 8] : (float) (rng() % ((unsigned) top + 1));
                       }),
                   0);

        // A fixed delay, as the allpasses use it.
        EXPECT_EQ (countDifferences (maxDelay, samples, [top] (std::mt19937&, int) { return top * 0.37f; }), 0);
    }
}

TEST (RingDelay, ResetClearsTheLineLikeTheFrameworks)
{
    JuceLine reference (50);
    reference.prepare ({ 48000.0, 512, 1 });
    RingDelay ring;
    ring.setMaximumDelayInSamples (50);

    for (int i = 0; i < 77; ++i)
    {
        reference.popSample (0, 10.0f);
        ring.read (10.0f);
        reference.pushSample (0, 1.0f + (float) i);
        ring.write (1.0f + (float) i);
    }
    reference.reset();
    ring.reset();

    for (int i = 0; i < 120; ++i)
    {
        const float d = (float) (i % 51) + 0.5f * (float) (i % 2);
        EXPECT_EQ (ring.read (d), reference.popSample (0, d)) << i;
        reference.pushSample (0, (float) i);
        ring.write ((float) i);
    }
}
